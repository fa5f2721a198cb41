#pragma once
// View → Character Set: the set that the logs decode received bytes with,
// and that the send box's text and the rules' replies are encoded in
// (text/charset.h). The locale's at first; the common ones by name, and
// any other that iconv knows by Other. Remembered between runs (QSettings
// "view/charset", empty for the locale's), as the other views are; the
// command line may give one for a run instead.

#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

struct CharsetMenu {
    QMenu *menu = nullptr;
    QAction *locale = nullptr;     // these, and `other`: the one checked is in force; the locale's at first
    std::vector<QAction *> named;  // UTF-8, Shift_JIS, EUC-JP, ISO-8859-1, Windows-1252
    QAction *other = nullptr;      // asks for a name; names the set in force when it is none of the above
};

// Adds the submenu to `view` and puts the set last chosen in force. Owned
// by `form`, whose child every dialog it opens is.
CharsetMenu AddCharsetMenu(QMenu &view, QWidget &form);

// For this run, not remembered: puts `name` ("" for the locale's) in force,
// shows every log's lines afresh in it and makes the rules in force again
// for it; false, and nothing changed, when no such set will do. Window's
// thread.
bool UseCharset(const CharsetMenu &menu, const std::string &name);
