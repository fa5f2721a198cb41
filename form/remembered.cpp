#include "remembered.h"

#include "findbar.h"
#include "finder.h"
#include "findoptions.h"
#include "Unit1.h"

#include <QAction>
#include <QCheckBox>
#include <QSettings>

namespace {

const QString geometryKey = QStringLiteral("window/geometry");

// Set on the window once the settings were reset: what it is at the end
// of this run is not kept, so that the next one starts as designed.
const char *const forgotten = "lineserverSettingsForgotten";

}  // namespace

void RestoreRemembered(TForm1 &form)
{
    const QByteArray geometry = QSettings().value(geometryKey).toByteArray();
    if (!geometry.isEmpty())
        form.restoreGeometry(geometry);
    RememberFindOptions(*form.logCommands().finder->bar());
}

void KeepWindowPlace(const QWidget &window)
{
    if (!window.property(forgotten).toBool())
        QSettings().setValue(geometryKey, window.saveGeometry());
}

void ForgetSettings(TForm1 &form, const QSize &designed)
{
    // Each of these keeps its own choice as it changes: first they change,
    // then everything kept goes.
    for (QAction *choice : {form.menus.arrivalTimes, form.menus.askBeforeClosing})
        choice->setChecked(false);
    FindBar *bar = form.logCommands().finder->bar();
    for (QCheckBox *option : {bar->matchCase(), bar->regularExpression()})
        option->setChecked(false);
    form.resize(designed);
    QSettings().clear();
    form.setProperty(forgotten, true);
}
