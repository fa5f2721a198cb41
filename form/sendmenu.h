#pragma once
// Edit → Sending: what every sent line ends with (CR LF at first, LF, CR or
// nothing), and how the send box's last line is read: as typed (at first),
// with backslash escapes, or as bytes in hex. Each is remembered between
// runs (QSettings "send/lineEnd", "send/escapes", "send/hexInput"), as the
// arrival-times choice is; the command line may give them for one run
// instead.

#include "sendend.h"

#include <QString>

#include <optional>
#include <string>

class QAction;
class QMenu;
class QWidget;

struct SendMenu {
    QMenu *menu = nullptr;
    QAction *endCrLf = nullptr;   // these four: the one checked is in force, CR LF at first
    QAction *endLf = nullptr;
    QAction *endCr = nullptr;
    QAction *endNone = nullptr;
    QAction *escapes = nullptr;   // checkable, off at first
    QAction *hexInput = nullptr;  // checkable, off at first; read before the escapes
};

// Adds the submenu to `edit` and puts the choices last made in force. Owned
// by `form`.
SendMenu AddSendMenu(QMenu &edit, QWidget &form);

// For this run, not remembered: what the command line gives. Window's thread.
void UseSendEnd(const SendMenu &menu, net::SendEnd end);
void UseEscapes(const SendMenu &menu, bool on);
void UseHexInput(const SendMenu &menu, bool on);

// The bytes `line` stands for, read as the menu has it: as hex when hex
// input is on, else with its escapes when they are on, else as typed, in
// the locale's character set. Nothing, with why in `error`, when it stands
// for none.
std::optional<std::string> BytesOfLine(const SendMenu &menu, const QString &line, std::string *error);
