/*
 * Keeps the operator's choice to be asked before closing, and puts the question itself. MayClose
 * does not read that choice, so its caller has to.
 */
#include "closequestion.h"

#include <QMessageBox>
#include <QSettings>
#include <QStringList>

namespace {

const QString key = QStringLiteral("window/askBeforeClosing");

}  // namespace

bool AskBeforeClosingChosen()
{
    return QSettings().value(key, false).toBool();
}

void RememberAskBeforeClosing(bool ask)
{
    QSettings().setValue(key, ask);
}

bool MayClose(QWidget &window, int connections, bool recording)
{
    QStringList live;
    if (connections == 1)
        live << QObject::tr("1 connection is live");
    else if (connections > 1)
        live << QObject::tr("%1 connections are live").arg(connections);
    if (recording)
        live << QObject::tr("a recording is running");
    if (live.isEmpty())
        return true;
    // With 2 connections and a recording the question reads "Close the window although 2
    // connections are live and a recording is running?".
    const QString text = QObject::tr("Close the window although %1?").arg(live.join(QObject::tr(" and ")));
    return QMessageBox::question(&window, QObject::tr("Close the window"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}
