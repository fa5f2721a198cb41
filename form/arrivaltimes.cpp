/*
 * Keeps the arrival-time choice in QSettings and applies it to the log; remembering and showing
 * are separate calls.
 */
#include "arrivaltimes.h"

#include "logview.h"

#include <QSettings>

namespace {

const QString key = QStringLiteral("view/arrivalTimes");

}  // namespace

bool ArrivalTimesChosen()
{
    return QSettings().value(key, false).toBool();
}

void RememberArrivalTimes(bool shown)
{
    QSettings().setValue(key, shown);
}

void ShowArrivalTimes(LogView &received, bool shown)
{
    received.setShowArrivalTimes(shown);
}
