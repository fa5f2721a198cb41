#include "lastfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString key(const QString &what)
{
    return what + QStringLiteral("/folder");
}

}  // namespace

QString LastFolder(const QString &what)
{
    const QString folder = QSettings().value(key(what)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void RememberFolderOf(const QString &what, const QString &file)
{
    QSettings().setValue(key(what), QFileInfo(file).absolutePath());
}
