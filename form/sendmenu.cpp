/*
 * Builds the Sending submenu and reads the send box's line as it says. The line end in force is
 * kept in net, set by SetSendEnd, while escapes and hex input have no state but their check marks,
 * which BytesOfLine reads at each call. An operator's click is saved through triggered; the Use
 * functions change the check marks with setChecked, which does not emit it, so they save nothing.
 */
#include "sendmenu.h"

#include "exceptions.h"
#include "localtext.h"
#include "typedbytes.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>

namespace {

using net::SendEnd;

const QString endKey = QStringLiteral("send/lineEnd");
const QString escapesKey = QStringLiteral("send/escapes");
const QString hexKey = QStringLiteral("send/hexInput");

SendEnd chosenEnd()
{
    // A stored name that SendEndNamed does not recognise falls back to CR LF.
    return net::SendEndNamed(QSettings().value(endKey).toString().toStdString()).value_or(SendEnd::crlf);
}

QAction *actionFor(const SendMenu &menu, SendEnd end)
{
    // There is no default case, so that a compiler can warn when an enumerator is added and not
    // handled. CR LF leaves by the return at the end.
    switch (end) {
    case SendEnd::lf:
        return menu.endLf;
    case SendEnd::cr:
        return menu.endCr;
    case SendEnd::none:
        return menu.endNone;
    case SendEnd::crlf:
        break;
    }
    return menu.endCrLf;
}

// A switch whose operator's choice is remembered; one set from the command
// line is not, as setChecked triggers nothing.
QAction *remembered(QMenu *menu, const QString &text, const QString &key, QWidget &form)
{
    QAction *action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(QSettings().value(key, false).toBool());
    QObject::connect(action, &QAction::triggered, &form,
                     [key](bool on) { ShowingExceptions([&] { QSettings().setValue(key, on); }); });
    return action;
}

}  // namespace

// setChecked does not run the choice's triggered handler, so the end has to be set here as well.
// It is set first because setChecked emits toggled, and a listener may read the end in force.
void UseSendEnd(const SendMenu &menu, SendEnd end)
{
    net::SetSendEnd(end);
    actionFor(menu, end)->setChecked(true);
}

void UseEscapes(const SendMenu &menu, bool on)
{
    menu.escapes->setChecked(on);
}

void UseHexInput(const SendMenu &menu, bool on)
{
    menu.hexInput->setChecked(on);
}

SendMenu AddSendMenu(QMenu &edit, QWidget &form)
{
    SendMenu menu;
    menu.menu = edit.addMenu(QObject::tr("&Sending"));
    // An action group is exclusive unless told otherwise: checking one of the four line ends
    // unchecks the one before.
    auto *group = new QActionGroup(menu.menu);  // the menu's
    const auto choice = [&](const QString &label, SendEnd end) {
        QAction *action = menu.menu->addAction(label);
        action->setCheckable(true);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, &form, [end] {
            ShowingExceptions([&] {
                QSettings().setValue(endKey, QString::fromLatin1(net::SendEndName(end)));
                net::SetSendEnd(end);
            });
        });
        return action;
    };
    menu.endCrLf = choice(QObject::tr("Lines End with CR &LF"), SendEnd::crlf);
    menu.endLf = choice(QObject::tr("Lines End with L&F"), SendEnd::lf);
    menu.endCr = choice(QObject::tr("Lines End with &CR"), SendEnd::cr);
    menu.endNone = choice(QObject::tr("Lines End with &Nothing"), SendEnd::none);
    menu.menu->addSeparator();
    menu.escapes = remembered(menu.menu, QObject::tr("&Escapes in the Send Box (\\r \\n \\t \\0 \\\\ \\xHH)"),
                              escapesKey, form);
    menu.hexInput = remembered(menu.menu, QObject::tr("&Hex Input in the Send Box (41 54 0D 0A)"), hexKey, form);
    // Only after all four choices exist, since actionFor returns their pointers and UseSendEnd
    // dereferences the result.
    UseSendEnd(menu, chosenEnd());
    return menu;
}

std::optional<std::string> BytesOfLine(const SendMenu &menu, const QString &line, std::string *error)
{
    if (menu.hexInput->isChecked())
        return text::HexBytes(line, error);
    if (menu.escapes->isChecked())
        return text::EscapedBytes(line, error);
    return text::LocalText(line);
}
