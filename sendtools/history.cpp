#include "history.h"

#include <QSettings>

namespace {

const QString key = QStringLiteral("send/history");

}  // namespace

SentHistory::SentHistory() : lines_(QSettings().value(key).toStringList())
{
    if (lines_.size() > most)
        lines_.remove(0, lines_.size() - most);
}

bool SentHistory::add(const QString &line)
{
    if (!lines_.isEmpty() && lines_.last() == line)
        return false;
    lines_.append(line);
    if (lines_.size() > most)
        lines_.removeFirst();
    return true;
}

void SentHistory::save() const
{
    qsizetype size = 0;
    qsizetype from = lines_.size();
    while (from > 0 && size + lines_[from - 1].size() <= remembered)
        size += lines_[--from].size();
    QSettings().setValue(key, lines_.mid(from));
}
