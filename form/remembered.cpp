#include "remembered.h"

#include "findbar.h"
#include "finder.h"
#include "findoptions.h"
#include "menus.h"
#include "sendend.h"
#include "sendtools.h"
#include "windowfit.h"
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
    const Menus &menus = form.menus;
    for (QAction *choice : {menus.arrivalTimes, menus.askBeforeClosing, menus.lineEnds.show, menus.hex.rows,
                            form.fit->action(), menus.times.sentLines})
        choice->setChecked(false);
    UseTimes(menus.times, text::TimesShown::off);
    UseLineEnds(menus.lineEnds, {});
    UseIdleFlush(menus.lineEnds, 0);
    ShowHexPane(menus.hex, false);
    UseCharset(menus.charset, {});
    UseSendEnd(menus.send, net::SendEnd::crlf);
    UseEscapes(menus.send, false);
    UseHexInput(menus.send, false);
    menus.spokenLines.off->setChecked(true);
    FindBar *bar = form.logCommands().finder->bar();
    for (QCheckBox *option : {bar->matchCase(), bar->regularExpression()})
        option->setChecked(false);
    form.resize(designed);
    QSettings().clear();
    // The lines sent are the operator's work, not a setting.
    if (!form.sendTools->history().lines().isEmpty())
        form.sendTools->history().save();
    form.setProperty(forgotten, true);
}
