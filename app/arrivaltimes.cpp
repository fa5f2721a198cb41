#include "arrivaltimes.h"

#include "Unit1.h"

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

void ShowArrivalTimes(TForm1 &, bool)
{
    // The received-text log keeps no arrival times yet: it shows its lines
    // as they are either way.
}
