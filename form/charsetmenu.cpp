/*
 * Builds the character set menu and applies what is chosen from it. A click on a set, or a name
 * given in the dialog, goes through choose to UseCharset, which switches the set, has the logs
 * decoded and the replies encoded again, and moves the tick; choose then remembers the name. An
 * empty name stands for the locale's set, in the setting as in the calls. Building the menu ends
 * by applying the remembered set, so the tick and the last item's label are filled in then.
 */
#include "charsetmenu.h"

#include "charset.h"
#include "exceptions.h"
#include "logview.h"
#include "questions.h"
#include "replies.h"

#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QSettings>

namespace {

const QString chosenKey = QStringLiteral("view/charset");

// The names iconv knows them by, as they are shown.
const char *const commonSets[] = {"UTF-8", "Shift_JIS", "EUC-JP", "ISO-8859-1", "Windows-1252"};

QString nameOf(const std::string &name)
{
    return QString::fromStdString(name);
}

void showChosen(const CharsetMenu &menu)
{
    // No name means the locale's item, and a name that none of the listed items carries falls to
    // Other. With KOI8-R chosen the loop finds no match and the label becomes "Other: KOI8-R...";
    // with utf-8 it moves the tick to UTF-8, as case is ignored.
    const QString chosen = nameOf(text::CharsetChosen());
    QAction *checked = chosen.isEmpty() ? menu.locale : menu.other;
    for (QAction *named : menu.named)
        if (named->data().toString().compare(chosen, Qt::CaseInsensitive) == 0)
            checked = named;
    // setChecked does not emit triggered, so moving the tick here cannot start another choice.
    checked->setChecked(true);
    menu.other->setText(checked == menu.other ? QObject::tr("&Other: %1...").arg(chosen) : QObject::tr("&Other..."));
}

void choose(const CharsetMenu &menu, const std::string &name)
{
    // Saved only once the set is accepted, so a refused name leaves the earlier setting as it was.
    if (UseCharset(menu, name))
        QSettings().setValue(chosenKey, nameOf(name));
}

// Asked in a dialog that blocks nothing; the set changes once it is given.
void askName(const CharsetMenu &menu, QWidget &form)
{
    QInputDialog *dialog =
        Question(form, QStringLiteral("otherCharset"), QObject::tr("Character set"),
                 QObject::tr("The name of a character set that iconv knows (KOI8-R, CP932, GB18030...):"));
    dialog->setTextValue(nameOf(text::CharsetInForce()));
    QObject::connect(dialog, &QInputDialog::textValueSelected, &form, [menu, &form](const QString &written) {
        ShowingExceptions([&] {
            const std::string name = written.trimmed().toStdString();
            std::string why;
            if (!text::CharsetUsable(name, &why)) {
                Warn(form, QStringLiteral("otherCharsetError"), QObject::tr("Character set"),
                     QObject::tr("%1.").arg(nameOf(why)));
                return;
            }
            choose(menu, name);
        });
    });
    dialog->open();
}

}  // namespace

bool UseCharset(const CharsetMenu &menu, const std::string &name)
{
    // A refused name stops here, before the logs, the replies or the menu are touched.
    if (!text::SetCharset(name))
        return false;
    LogView::redecodeAll();
    replies::Reencode();
    showChosen(menu);
    return true;
}

CharsetMenu AddCharsetMenu(QMenu &view, QWidget &form)
{
    CharsetMenu menu;
    menu.menu = view.addMenu(QObject::tr("&Character Set"));
    auto *group = new QActionGroup(menu.menu);  // the menu's
    const auto choice = [&](const QString &label) {
        QAction *action = menu.menu->addAction(label);
        action->setCheckable(true);
        group->addAction(action);
        return action;
    };
    menu.locale = choice(QObject::tr("The &Locale's (%1)").arg(nameOf(text::LocaleCharset())));
    menu.menu->addSeparator();
    for (const char *name : commonSets) {
        QAction *named = choice(QLatin1Char('&') + QString::fromLatin1(name));  // its first letter its key
        named->setData(QString::fromLatin1(name));
        menu.named.push_back(named);
    }
    menu.menu->addSeparator();
    menu.other = choice(QString());

    // Each takes the menu whole: connected once every item is made.
    QObject::connect(menu.locale, &QAction::triggered, &form, [menu] { ShowingExceptions([&] { choose(menu, {}); }); });
    for (QAction *named : menu.named)
        QObject::connect(named, &QAction::triggered, &form,
                         [menu, name = named->data().toString().toStdString()] {
                             ShowingExceptions([&] { choose(menu, name); });
                         });
    QObject::connect(menu.other, &QAction::triggered, &form, [menu, &form] {
        ShowingExceptions([&] {
            // The click has already ticked Other; this puts the tick back on the set in force,
            // where it stays if the dialog is cancelled.
            showChosen(menu);  // until a name is given
            askName(menu, form);
        });
    });

    // A set remembered that this machine no longer knows: the locale's.
    if (!UseCharset(menu, QSettings().value(chosenKey).toString().toStdString()))
        UseCharset(menu, {});
    return menu;
}
