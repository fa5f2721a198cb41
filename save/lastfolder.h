#pragma once
// Where a file dialog starts: the folder last chosen for the same purpose,
// kept between runs (QSettings "<what>/folder").

#include <QString>

// The folder last chosen for `what` ("save", "record"), while it is there;
// else the home folder.
QString LastFolder(const QString &what);

// `file` was chosen for `what`: the next dialog for it starts in its folder.
void RememberFolderOf(const QString &what, const QString &file);
