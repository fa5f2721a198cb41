#include "announcements.h"

#include "announcer.h"
#include "ui_Unit1.h"

#include "accessevents.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <memory>

namespace {

// The lines a change made at the end of a document: what the log appends
// there. What the operator types into the log is not spoken again: the
// screen reader echoes it already.
QStringList linesAddedAtEnd(QTextDocument *doc, int position, int added, bool typing)
{
    const int end = doc->characterCount() - 1;  // the document's own last separator left out
    if (added <= 0 || position + added != end || (typing && added == 1))
        return {};
    QTextCursor range(doc);
    range.setPosition(position);
    range.setPosition(end, QTextCursor::KeepAnchor);
    QStringList lines = range.selectedText().split(QChar::ParagraphSeparator);
    lines.removeAll(QString());
    return lines;
}

}  // namespace

Announcer *AnnounceEvents(QWidget &window, Ui::TForm1 &form)
{
    auto *announcer = new Announcer(&window);  // owned by the window
    QTextDocument *status = form.Memo3->document();
    QObject::connect(status, &QTextDocument::contentsChange, announcer,
                     [announcer, status, log = form.Memo3](int position, int, int added) {
                         // Nobody listening: a flood costs nothing more.
                         if (!display::AccessibilityHeard())
                             return;
                         for (const QString &line : linesAddedAtEnd(status, position, added, log->hasFocus()))
                             announcer->say(line);
                     });
    QComboBox *list = form.ComboBox1;
    const QString label = form.Label5->text();
    // Spoken once the list has settled: adding an entry to an empty list
    // selects it for a moment, which is nobody's choice.
    auto spokenChoice = std::make_shared<QString>();
    QObject::connect(list, &QComboBox::currentIndexChanged, announcer, [announcer, list, label, spokenChoice] {
        QTimer::singleShot(0, announcer, [announcer, list, label, spokenChoice] {
            const QString chosen = list->currentIndex() == -1 ? QString() : list->currentText();
            if (chosen != *spokenChoice && !chosen.isEmpty())
                announcer->say(label + QLatin1Char(' ') + chosen);
            *spokenChoice = chosen;
        });
    });
    return announcer;
}
