// The logs as they were before they became LogViews: QPlainTextEdits, the
// status log's lines of a round of display operations going in as one edit,
// drawn once a frame. Kept as the reference the logs are measured against.

#include "formerlog.h"

#include "displaytesting.h"
#include "windowthread.h"
#include "showntext.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <utility>

namespace bench {
namespace {

using display::AtRoundEnd;

// Lives as a child of its log, made by the first line that comes to it.
class StatusLog final : public QObject {
    Q_OBJECT

public:
    static StatusLog &of(QPlainTextEdit *log)
    {
        if (auto *found = find(log))
            return *found;
        return *new StatusLog(log);  // owned by the log, as its child
    }
    static StatusLog *find(const QPlainTextEdit *log)
    {
        return log->findChild<StatusLog *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The line goes in with the other lines of this round of operations,
    // as one insertion at its end: a flood of lines from many connections
    // costs one layout pass a round instead of one a line.
    void append(const QString &line)
    {
        if (pendingLines_++ > 0)
            pending_ += QLatin1Char('\n');
        pending_ += line;
        AtRoundEnd(flush_);
    }

    // An empty first line leaves the document empty, so the log remembers
    // that it has a line rather than asking the document.
    bool hasLine() const { return hasLine_; }

private:
    explicit StatusLog(QPlainTextEdit *log) : QObject(log), log_(log)
    {
        frame_.setSingleShot(true);
        frame_.setInterval(frameMs);
        connect(&frame_, &QTimer::timeout, this, [this] { log_->setUpdatesEnabled(true); });
    }

    // A log that takes lines faster than a screen shows frames is drawn
    // once a frame, not after every line: drawing the scrolled log costs far
    // more than the lines themselves (one client's flood spent over half of
    // the window's thread on it, some 400 µs a line). What the log holds,
    // and in what order, does not change; only how often it is drawn.
    void holdDrawingForFrame()
    {
        if (frame_.isActive())
            return;  // the frame's end draws this line too
        log_->setUpdatesEnabled(false);
        frame_.start();  // its end draws everything the frame gathered
    }

    // The lines pending go in, whatever happens: lines that could not be
    // inserted are not tried again.
    void flush()
    {
        const QString lines = std::exchange(pending_, QString());
        pendingLines_ = 0;
        holdDrawingForFrame();
        QScrollBar *bar = log_->verticalScrollBar();
        const bool atBottom = bar->value() >= bar->maximum();
        QTextDocument *doc = log_->document();
        QTextCursor cursor(doc);
        // One edit: the document tells its layout of the change once, and
        // the cursor does not lay out the last line to find its place on
        // screen.
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        if (!doc->isEmpty() || hasLine_)
            cursor.insertBlock();
        cursor.insertText(lines);
        cursor.endEditBlock();
        hasLine_ = true;
        if (atBottom)
            bar->setValue(bar->maximum());
    }

    struct Flush {
        StatusLog *log;
        void operator()() const { log->flush(); }
    };

    static constexpr int frameMs = 16;
    QPlainTextEdit *log_;
    QTimer frame_;
    bool hasLine_ = false;
    QString pending_;  // this round's lines, joined by line breaks
    int pendingLines_ = 0;
    const Flush flush_{this};
};

}  // namespace

QPlainTextEdit *formerLogInPlaceOf(QWidget &window, QWidget *log, bool readOnly)
{
    auto *former = new QPlainTextEdit(&window);
    former->setGeometry(log->geometry());
    former->setFont(log->font());
    former->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    former->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    former->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    if (readOnly)
        former->setReadOnly(true);
    former->document()->setUndoRedoEnabled(false);
    log->hide();
    former->show();
    return former;
}

void handOver(QPlainTextEdit *log, std::string_view text)
{
    const QString shown = text::ShownText(text);
    display::RunOnWindowThread([&] { StatusLog::of(log).append(shown); });
}

}  // namespace bench

#include "formerlog.moc"
