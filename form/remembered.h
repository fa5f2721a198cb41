#pragma once
// What the program keeps between runs besides the menus' own choices: the
// window's size and place (QSettings "window/geometry") and the find bar's
// options. Start-up binds them; a form made without it, as the tests make
// them, starts as designed whatever was kept.

class QSize;
class QWidget;
class TForm1;

// Puts back what was kept, before the window is shown, and keeps the find
// bar's options as they change. With nothing kept the window has the size
// it was made with, and the desktop places it.
void RestoreRemembered(TForm1 &form);

// Keeps the window's size and place, once the run has ended; not after
// the settings were reset in this run.
void KeepWindowPlace(const QWidget &window);

// Forgets every setting of the program, and puts back at once what shows
// of them: the menus' choices as at first (views off, lines ending at LF and
// sent with CR LF, the locale's character set), the find bar's options off,
// the window at `designed`, its size as made. Its place is the desktop's
// again at the next start. The lines sent stay. Window's thread.
void ForgetSettings(TForm1 &form, const QSize &designed);
