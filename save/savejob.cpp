/*
 * Copies a range of a log view's lines to a file without blocking the window. step() runs in
 * slices, gathers lines into chunk_ and hands full chunks to a FileWriter, whose thread does the
 * disk work, while watch_ polls for the writer's outcome. Success, failure and cancel all meet in
 * end(), which takes effect only once. The log lives on meanwhile, so the line numbers held here
 * are shifted when its oldest lines are dropped.
 */
#include "savejob.h"

#include "accessevents.h"
#include "clocktime.h"
#include "englishnumber.h"
#include "localtext.h"
#include "logview.h"
#include "showntext.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

SaveJob::SaveJob(LogView *view, qsizetype first, qsizetype end, bool withTimes, const QString &path, QWidget *window)
    : QObject(window), view_(view), next_(first), end_(end), first_(first), withTimes_(withTimes), path_(path),
      window_(window),
      slices_([this] { return step(); }, this)
{
    progress_ = new QProgressDialog(tr("Saving %1 lines to %2").arg(text::EnglishNumber(end - first),
                                                                    QFileInfo(path).fileName()),
                                    tr("Cancel"), 0, 1000, window);
    progress_->setObjectName(QStringLiteral("saveProgress"));
    progress_->setWindowTitle(tr("Save"));
    progress_->setAccessibleDescription(progress_->labelText());
    // This matters to step() too: setValue() on a modal dialog processes events, which could
    // re-enter the job.
    progress_->setWindowModality(Qt::NonModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(300);
    progress_->setValue(0);
    progressShown_.start();
    // The job does not end here: the cancelled writer leaves an outcome with an empty error, and
    // watch_ brings that to end().
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        cancelled_ = true;
        slices_.stop();
        if (writer_)
            writer_->cancel();
    });
    connect(view, &LogView::cleared, this, [this] { fail(tr("The log was cleared while it was being saved.")); });
    connect(view, &LogView::linesGivenUp, this, [this](qsizetype count) {
        if (next_ < count)
            return fail(tr("The disk had no room: the oldest lines were given up before they were saved."));
        // All three move together to keep their differences, though first_ may go negative: with
        // first_ 100, next_ 500, end_ 900 and 300 lines dropped they become -200, 200 and 600,
        // still 400 of 800 done.
        next_ -= count;
        end_ -= count;
        first_ -= count;
    });
    writer_ = std::make_unique<FileWriter>(path);
    // The writer's thread leaves its end for this thread to look at: it
    // never touches the window's objects itself.
    connect(&watch_, &QTimer::timeout, this, [this] {
        if (const auto outcome = writer_->outcome())
            this->end(outcome->ok, outcome->error);
    });
    watch_.start(20);
    slices_.start();
}

SaveJob::~SaveJob()
{
    // The slices stop first, since step() uses writer_; resetting that cancels an unfinished file
    // and waits for its thread.
    slices_.stop();
    writer_.reset();
    delete progress_.data();
}

std::string SaveJob::lineBytes(qsizetype i) const
{
    const bool typedInto = !view_->isReadOnly();
    // The time the line shows (its arrival, when it shows none).
    const QString time = withTimes_ || typedInto ? view_->timeText(i) + ' ' : QString();
    std::string out = withTimes_ ? time.toStdString() : std::string();
    // Copied at once: the view's bytes last only until it is next asked.
    out += view_->line(i);
    if (!typedInto)
        return out;
    // Typed text has no bytes of its own: it is written as it shows.
    QString shown = view_->lineText(i);
    // The view's text may open with the time, which is taken off so that the rest can be compared
    // with the line's bytes alone.
    if (view_->timesShown() != text::TimesShown::off && shown.startsWith(time))
        shown.remove(0, time.size());
    const qsizetype start = withTimes_ ? time.size() : 0;
    if (text::ShownText(std::string_view(out).substr(size_t(start))) != shown)
        out.replace(size_t(start), std::string::npos, text::LocalText(shown));
    return out;
}

TimeSlices::Step SaveJob::step()
{
    if (over_)
        return TimeSlices::Step::done;
    if (!view_ || view_->lineCount() < end_) {
        fail(tr("The lines were gone before they were all saved."));
        return TimeSlices::Step::done;
    }
    if (!writer_->hasRoom())
        return TimeSlices::Step::wait;
    for (int k = 0; k < 256 && next_ < end_; ++k, ++next_) {
        chunk_ += lineBytes(next_);
        chunk_ += '\n';
    }
    // Short lines take many slices to fill a chunk. An empty range comes through here on the first
    // call with an empty chunk, and an empty file results.
    if (chunk_.size() >= FileWriter::chunkBytes || next_ == end_) {
        writer_->write(std::move(chunk_));
        chunk_.clear();
        chunk_.reserve(FileWriter::chunkBytes + 4096);
        if (progressShown_.elapsed() >= progressEveryMs || next_ == end_) {
            progressShown_.restart();
            // With first_ 1000, next_ 3000 and end_ 9000 this is 1000 * 2000 / 8000 = 250; max()
            // keeps an empty range from dividing by zero.
            progress_->setValue(int(1000 * (next_ - first_) / std::max<qsizetype>(1, end_ - first_)));
        }
    }
    if (next_ < end_)
        return TimeSlices::Step::more;
    writer_->finish();
    return TimeSlices::Step::done;
}

void SaveJob::fail(const QString &why)
{
    if (over_)
        return;
    slices_.stop();
    writer_->cancel();
    // Ended here with the reason, because the cancelled writer's own outcome would carry only an
    // empty error.
    end(false, why);
}

void SaveJob::end(bool ok, const QString &error)
{
    if (over_)
        return;
    over_ = true;
    slices_.stop();
    watch_.stop();
    if (progress_)
        progress_->hide();
    if (!ok && !error.isEmpty()) {
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Save"),
                                    tr("The lines could not be saved to %1.").arg(path_), QMessageBox::Ok, window_);
        box->setInformativeText(error);
        box->setObjectName(QStringLiteral("saveError"));
        box->setAttribute(Qt::WA_DeleteOnClose);  // the window owns it until it closes
        box->open();
    }
    // The progress dialog goes without a word: what came of it is said.
    const QString file = QFileInfo(path_).fileName();
    if (ok)
        targetwidgets::TellNews(end_ - first_ == 1 ? tr("1 line saved to %1").arg(file)
                                                   : tr("%1 lines saved to %2").arg(text::EnglishNumber(end_ - first_), file));
    else if (cancelled_)
        targetwidgets::TellNews(tr("Save to %1 cancelled").arg(file));
    emit finished(ok);
}
