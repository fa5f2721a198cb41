/*
 * Builds the Line Ends submenu and ties it to the settings and to the line cutting in net. A
 * choice made in the menu is first written to QSettings and then put in force by UseLineEnds or
 * UseIdleFlush, which save nothing themselves and so also serve a choice meant for one run. Both
 * then set the menu from what net reports. The delimiter and the pause are asked for in dialogs
 * that return at once, and nothing changes until an answer is accepted.
 */
#include "lineendsmenu.h"

#include "escapes.h"
#include "exceptions.h"
#include "lineends.h"
#include "logview.h"
#include "questions.h"

#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>

namespace {

using At = net::LineEnds::At;

const QString shownKey = QStringLiteral("view/lineEnds");
const QString atKey = QStringLiteral("receive/lineEnd");
const QString delimiterKey = QStringLiteral("receive/delimiter");
const QString idleKey = QStringLiteral("receive/idleFlushMs");

// A pause longer than an hour is no pause of a device's.
constexpr int longestPauseMs = 3600000;
constexpr int firstPauseMs = 500;

QString escaped(const std::string &bytes)
{
    return QString::fromLatin1(text::Escaped(bytes));
}

// The counterpart of rememberEnds. A missing or unknown word, and a delimiter that is empty or
// cannot be unescaped, all end in the default LineEnds.
net::LineEnds chosenEnds()
{
    const QSettings settings;
    const QString at = settings.value(atKey).toString();
    if (at == QLatin1String("cr"))
        return {At::cr, {}};
    if (at == QLatin1String("any"))
        return {At::any, {}};
    if (at == QLatin1String("delimiter")) {
        const auto bytes = text::Unescaped(settings.value(delimiterKey).toString().toStdString());
        if (bytes && !bytes->empty())
            return {At::delimiter, *bytes};
    }
    return {};
}

void rememberEnds(const net::LineEnds &ends)
{
    QSettings settings;
    // Indexed by the enumerator's number, so these must stay in the order of At, and be the words
    // that chosenEnds compares with; "lf" is met there by the default.
    const char *names[] = {"lf", "cr", "any", "delimiter"};
    settings.setValue(atKey, QString::fromLatin1(names[int(ends.at)]));
    // Stored escaped, so that control bytes survive as plain text. Another choice leaves the
    // stored delimiter untouched.
    if (ends.at == At::delimiter)
        settings.setValue(delimiterKey, escaped(ends.delimiter));
}

QAction *actionFor(const LineEndsMenu &menu, At at)
{
    switch (at) {
    case At::cr:
        return menu.atCr;
    case At::any:
        return menu.atAny;
    case At::delimiter:
        return menu.atDelimiter;
    case At::lf:
        break;
    }
    return menu.atLf;
}

void showEnds(const LineEndsMenu &menu, const net::LineEnds &ends)
{
    // The group is exclusive, so checking one item unchecks the others.
    actionFor(menu, ends.at)->setChecked(true);
    menu.atDelimiter->setText(ends.at == At::delimiter
                                  ? QObject::tr("Lines End at a &Delimiter: %1...").arg(escaped(ends.delimiter))
                                  : QObject::tr("Lines End at a &Delimiter..."));
}

void showIdleFlush(const LineEndsMenu &menu, int ms)
{
    // The item acts on toggled, which setChecked emits too. Unblocked, putting a pause in force
    // would open the dialog that asks for one, and unchecking would write 0 to the settings.
    const QSignalBlocker quiet(menu.idleFlush);
    menu.idleFlush->setChecked(ms > 0);
    menu.idleFlush->setText(ms > 0 ? QObject::tr("Show a Line Left &Unended After %1 ms...").arg(ms)
                                   : QObject::tr("Show a Line Left &Unended After a Pause..."));
}

// Asked in a dialog that blocks nothing; the choice changes once it is given.
void askDelimiter(const LineEndsMenu &menu, QWidget &form)
{
    QInputDialog *dialog =
        Question(form, QStringLiteral("lineEndDelimiter"), QObject::tr("Lines end at a delimiter"),
                 QObject::tr("The bytes that end a line (\\r \\n \\t \\0 \\\\ \\xHH stand for theirs):"));
    const net::LineEnds now = net::LineEndsInForce();
    dialog->setTextValue(now.at == At::delimiter ? escaped(now.delimiter) : QString());
    // The menu struct is copied, since the answer comes after this function has returned; the copy
    // holds the same action pointers.
    QObject::connect(dialog, &QInputDialog::textValueSelected, &form, [menu, &form](const QString &written) {
        // This wording serves an answer that unescapes to no bytes at all; a failed parse can give
        // its own reason through the pointer.
        std::string error = "no bytes given";
        const auto bytes = text::Unescaped(written.toStdString(), &error);
        if (!bytes || bytes->empty()) {
            Warn(form, QStringLiteral("lineEndDelimiterError"), QObject::tr("Line ends"),
                 QObject::tr("'%1' is no delimiter: %2.").arg(written, QString::fromStdString(error)));
            // The ends in force and the stored ones both stay as they were.
            return;
        }
        const net::LineEnds ends{At::delimiter, *bytes};
        rememberEnds(ends);
        UseLineEnds(menu, ends);
    });
    dialog->open();
}

void askPause(const LineEndsMenu &menu, QWidget &form)
{
    QInputDialog *dialog =
        Question(form, QStringLiteral("idleFlushPause"), QObject::tr("A line left unended"),
                 QObject::tr("Show what has come of a line after this many milliseconds without a byte more:"));
    dialog->setInputMode(QInputDialog::IntInput);
    dialog->setIntRange(1, longestPauseMs);
    // Offers the pause in force, or 500 ms when there is none; the range starts at 1 because 0
    // means off.
    dialog->setIntValue(net::IdleFlushMs() > 0 ? net::IdleFlushMs() : firstPauseMs);
    QObject::connect(dialog, &QInputDialog::intValueSelected, &form, [menu](int ms) {
        QSettings().setValue(idleKey, ms);
        UseIdleFlush(menu, ms);
    });
    dialog->open();
}

}  // namespace

void UseLineEnds(const LineEndsMenu &menu, const net::LineEnds &ends)
{
    net::SetLineEnds(ends);
    // Read back from net, so the menu shows what is in force and not merely what was requested.
    showEnds(menu, net::LineEndsInForce());
}

void UseIdleFlush(const LineEndsMenu &menu, int ms)
{
    // Cuts a pause that came from the settings or a caller, past the dialog's own range: 7200000
    // ms becomes 3600000.
    net::SetIdleFlush(std::min(ms, longestPauseMs));
    showIdleFlush(menu, net::IdleFlushMs());
}

bool LineEndMarksChosen()
{
    return QSettings().value(shownKey, false).toBool();
}

LineEndsMenu AddLineEndsMenu(QMenu &view, QWidget &form, LogView &received)
{
    LineEndsMenu menu;
    menu.menu = view.addMenu(QObject::tr("Line &Ends"));
    menu.show = menu.menu->addAction(QObject::tr("&Show Line Ends"));
    menu.show->setCheckable(true);
    // Checked before the signal is connected, so that starting up does not write the setting back;
    // the log is therefore told directly on the next line.
    menu.show->setChecked(LineEndMarksChosen());
    received.setShowLineEnds(menu.show->isChecked());
    QObject::connect(menu.show, &QAction::toggled, &form, [&received](bool shown) {
        ShowingExceptions([&] {
            QSettings().setValue(shownKey, shown);
            received.setShowLineEnds(shown);
        });
    });

    menu.menu->addSeparator();
    auto *group = new QActionGroup(menu.menu);  // the menu's
    const auto choice = [&](const QString &label) {
        QAction *action = menu.menu->addAction(label);
        action->setCheckable(true);
        group->addAction(action);
        return action;
    };
    menu.atLf = choice(QObject::tr("Lines End at &LF"));
    menu.atCr = choice(QObject::tr("Lines End at &CR"));
    menu.atAny = choice(QObject::tr("Lines End at LF, CR or CR LF (&Any)"));
    menu.atDelimiter = choice(QObject::tr("Lines End at a &Delimiter..."));
    // Triggered comes only from the operator's choosing, unlike toggled, so the setChecked in
    // showEnds does not lead back here.
    for (const auto &[action, at] : {std::pair{menu.atLf, At::lf}, {menu.atCr, At::cr}, {menu.atAny, At::any}})
        QObject::connect(action, &QAction::triggered, &form, [menu, ends = net::LineEnds{at, {}}] {
            ShowingExceptions([&] {
                rememberEnds(ends);
                UseLineEnds(menu, ends);
            });
        });
    QObject::connect(menu.atDelimiter, &QAction::triggered, &form, [menu, &form] {
        ShowingExceptions([&] {
            // The click has already checked this item. The mark goes back to the ends in force, so
            // a cancelled dialog leaves the menu right. Choosing the item while it is checked asks
            // again, which is how a delimiter is changed.
            showEnds(menu, net::LineEndsInForce());  // until a delimiter is given
            askDelimiter(menu, form);
        });
    });

    menu.menu->addSeparator();
    menu.idleFlush = menu.menu->addAction(QString());
    menu.idleFlush->setCheckable(true);
    QObject::connect(menu.idleFlush, &QAction::toggled, &form, [menu, &form](bool on) {
        ShowingExceptions([&] {
            if (on) {
                // Takes the check mark off again while no pause is in force, so that cancelling
                // leaves the item off.
                showIdleFlush(menu, net::IdleFlushMs());  // until a pause is given
                askPause(menu, form);
                return;
            }
            QSettings().setValue(idleKey, 0);
            UseIdleFlush(menu, 0);
        });
    });

    // Last, because both calls set the text and check marks of actions that must exist by now.
    UseLineEnds(menu, chosenEnds());
    // Text that is no number reads as 0, and a negative value is raised to 0; both mean off.
    UseIdleFlush(menu, std::max(0, QSettings().value(idleKey, 0).toInt()));
    return menu;
}
