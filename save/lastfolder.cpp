/*
 * Keeps two separate paths in QSettings for each purpose string, and checks on reading that they
 * still exist, so that a folder deleted between runs is not offered.
 */
#include "lastfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString key(const QString &what)
{
    return what + QStringLiteral("/folder");
}

QString fileKey(const QString &what)
{
    return what + QStringLiteral("/lastFile");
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

QString LastFile(const QString &what)
{
    const QFileInfo last(QSettings().value(fileKey(what)).toString());
    if (last.filePath().isEmpty())
        return {};
    // With /a/b/c.txt stored: the file itself while it is there, /a/b once only the file is gone,
    // and an empty string when the folder went too.
    return last.isFile() ? last.absoluteFilePath() : last.dir().exists() ? last.absolutePath() : QString();
}

void RememberFile(const QString &what, const QString &file)
{
    QSettings().setValue(fileKey(what), QFileInfo(file).absoluteFilePath());
}
