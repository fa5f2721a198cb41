#include "announcements.h"

#include "announcer.h"
#include "ui_Unit1.h"

#include "accessevents.h"

#include "logview.h"

#include <QTimer>

#include <memory>

Announcer *AnnounceEvents(QWidget &window, Ui::TForm1 &form)
{
    auto *announcer = new Announcer(&window);  // owned by the window
    // The rooms below the window tell their news this way.
    targetwidgets::HearNews(announcer, [announcer](const QString &news) { announcer->say(news); });
    // Only logged lines: what the operator types into the log is echoed by
    // the screen reader already.
    QObject::connect(form.Memo3, &LogView::lineAppended, announcer, [announcer, log = form.Memo3](qsizetype line) {
        // Nobody listening: a flood costs nothing more.
        if (targetwidgets::AccessibilityHeard())
            announcer->say(log->lineText(line));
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
