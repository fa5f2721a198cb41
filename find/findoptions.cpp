/*
 * Ties two of the bar's check boxes to stored settings, both through the same helper.
 */
#include "findoptions.h"

#include "findbar.h"

#include <QCheckBox>
#include <QSettings>

namespace {

void remember(QCheckBox *option, const QString &key)
{
    // Set before the connection is made, so that putting the value back does not write it again.
    option->setChecked(QSettings().value(key, false).toBool());
    QObject::connect(option, &QCheckBox::toggled, option, [key](bool checked) { QSettings().setValue(key, checked); });
}

}  // namespace

void RememberFindOptions(FindBar &bar)
{
    remember(bar.matchCase(), QStringLiteral("find/matchCase"));
    remember(bar.regularExpression(), QStringLiteral("find/regularExpression"));
}
