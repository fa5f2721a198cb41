/*
 * Leads a save through two dialogs and hands the result to a SaveJob. save() works out the
 * candidate line ranges and opens the options dialog; accepting it leads to askWhere(), whose file
 * dialog starts the job once a path is chosen. Both methods return while their dialog is still
 * open, so the range travels by value in the lambdas, and the log may change, or its view go,
 * before the path is picked.
 */
#include "logsaver.h"

#include "dialogfocus.h"
#include "englishnumber.h"
#include "lastfolder.h"
#include "logview.h"
#include "savejob.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using text::EnglishNumber;

LogSaver::LogSaver(QWidget *window) : QObject(window), window_(window) {}

void LogSaver::save(LogView *log, LogView *shown, const QString &title)
{
    std::vector<std::pair<QString, Lines>> choices;
    choices.push_back({tr("All lines (%1)").arg(EnglishNumber(log->lineCount())), {log, 0, log->lineCount()}});
    if (shown && shown != log)
        choices.push_back(
            {tr("The lines shown (%1)").arg(EnglishNumber(shown->lineCount())), {shown, 0, shown->lineCount()}});
    LogView *showing = shown ? shown : log;
    if (showing->hasSelection()) {
        const auto [from, to] = showing->selection();
        // A selection that ends at the start of a line does not take that line.
        const qsizetype end = to.column == 0 && to.line > from.line ? to.line : to.line + 1;
        choices.push_back({tr("Selected lines (%1)").arg(EnglishNumber(end - from.line)), {showing, from.line, end}});
    }
    auto *dialog = new QDialog(window_);  // the window's until it closes
    dialog->setObjectName(QStringLiteral("saveOptions"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *group = new QButtonGroup(dialog);
    if (choices.size() == 1)
        layout->addWidget(new QLabel(choices.front().first));  // nothing to choose: only said
    for (size_t i = 0; choices.size() > 1 && i < choices.size(); ++i) {
        auto *button = new QRadioButton(choices[i].first);
        group->addButton(button, int(i));
        layout->addWidget(button);
    }
    // What shows, or the selection in it, is the likelier wish than all.
    if (choices.size() > 1)
        group->button(int(choices.size()) - 1)->setChecked(true);
    auto *times = new QCheckBox(tr("With arrival &times"));
    times->setObjectName(QStringLiteral("saveTimes"));
    times->setChecked(showing->showsArrivalTimes());
    layout->addWidget(times);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [this, group, times, choices, title] {
        // With a single choice no radio button was made and checkedId() is -1; max() turns that
        // into index 0, the only choice.
        askWhere(choices[size_t(std::max(0, group->checkedId()))].second, times->isChecked(), title);
    });
    // The dialog opens on the choice made: the first would be read as unchecked.
    if (QAbstractButton *checked = group->checkedButton())
        checked->setFocus(Qt::OtherFocusReason);
    targetwidgets::GiveBackFocusAfter(*dialog);
    dialog->open();
}

void LogSaver::askWhere(const Lines &lines, bool withTimes, const QString &title)
{
    auto *dialog = new QFileDialog(window_, title, LastFolder(QStringLiteral("save")));  // the window's until it closes
    dialog->setObjectName(QStringLiteral("saveFile"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({tr("Text files (*.txt *.log)"), tr("All files (*)")});
    connect(dialog, &QFileDialog::fileSelected, this, [this, lines, withTimes](const QString &path) {
        RememberFolderOf(QStringLiteral("save"), path);
        // The QPointer is null if the view was destroyed while the dialogs were open; no job is
        // started then.
        if (!lines.view)
            return;
        // The range was counted when the options dialog was made: lines added at the end since
        // then are left out, and the end is lowered if the view now holds fewer lines.
        auto *job = new SaveJob(lines.view, lines.first, std::min(lines.end, lines.view->lineCount()), withTimes,
                                path, window_);  // the window's; deletes itself once it has ended
        // Deletion is deferred because the signal is emitted from inside the job's own end().
        connect(job, &SaveJob::finished, job, &QObject::deleteLater);
    });
    targetwidgets::GiveBackFocusAfter(*dialog);
    dialog->open();
}
