#pragma once
// Where a file dialog starts: the folder last chosen for the same purpose
// (QSettings "<what>/folder"), or the file last loaded or saved for it
// ("<what>/lastFile"), kept between runs. The file is only offered, never
// opened.

#include <QString>

// The folder last chosen for `what` ("save", "record"), while it is there;
// else the home folder.
QString LastFolder(const QString &what);

// `file` was chosen for `what`: the next dialog for it starts in its folder.
void RememberFolderOf(const QString &what, const QString &file);

// The file last loaded or saved for `what` ("replies", "commands") while it
// is there, else its folder while that is; else "" (the dialog's own start).
QString LastFile(const QString &what);

// `file` was loaded or saved for `what`.
void RememberFile(const QString &what, const QString &file);
