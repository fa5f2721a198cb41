/*
 * Empties the received-text log through the finder and notes the count in the status log. A log no
 * longer than a screenful goes at once; a longer one waits for a yes in a message box that does
 * not block, so the clearing then runs from its button signal.
 */
#include "clearreceived.h"

#include "display.h"
#include "englishnumber.h"
#include "finder.h"
#include "format.h"
#include "logview.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>

namespace {

// As many lines as the log shows when each takes one row.
qsizetype screenful(const LogView &log)
{
    // Integer division drops a partly visible row: 300 pixels at 16 a line give 18. The floor of 1
    // covers a viewport lower than one line.
    return std::max(1, log.viewport()->height() / QFontMetrics(log.font()).lineSpacing());
}

void clear(Finder &finder, LogView *received)
{
    // Counted before clearLog, and afresh here, since lines may have come while the question stood
    // open.
    const qsizetype lines = received->lineCount();
    finder.clearLog();
    display::AppendLine(StatusMemo, text::Format("received lines cleared (%lld lines)", static_cast<long long>(lines)));
}

}  // namespace

void ClearReceivedLines(QWidget &window, Finder &finder, LogView *received)
{
    const qsizetype lines = received->lineCount();
    // All received lines are counted, but the height is that of the log on view.
    if (lines <= screenful(*finder.shown())) {
        clear(finder, received);
        return;
    }
    const QString count = text::EnglishNumber(qint64(lines));
    auto *question = new QMessageBox(QMessageBox::Question, QObject::tr("Clear received lines"),
                                     QObject::tr("Clear all %1 received lines? They cannot be brought back.").arg(count),
                                     QMessageBox::Yes | QMessageBox::No, &window);  // the window's until it closes
    question->setObjectName(QStringLiteral("clearQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Enter by habit keeps the lines.
    question->setDefaultButton(QMessageBox::No);
    question->setEscapeButton(QMessageBox::No);
    // The finder is the context object, so the connection ends with it; the QPointer covers a log
    // destroyed while the question is open.
    QObject::connect(question, &QMessageBox::buttonClicked, &finder,
                     [&finder, question, received = QPointer<LogView>(received)](
                         QAbstractButton *button) {
                         if (question->standardButton(button) == QMessageBox::Yes && received)
                             clear(finder, received);
                     });
    question->open();
}
