/*
 * Adds a View menu item that opens the Connections window, with errors shown instead of leaving
 * the handler.
 */
#include "connectionsitem.h"

#include "connectionswindow.h"
#include "exceptions.h"
#include "menus.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

QAction *AddConnectionsItem(const Menus &menus, QWidget &form, const ConnectionActions &actions)
{
    menus.view->addSeparator();
    QAction *item = menus.view->addAction(QObject::tr("Co&nnections..."));
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // The actions are copied, as the item is triggered long after this call has returned.
    QObject::connect(item, &QAction::triggered, &form,
                     [&form, actions] { ShowingExceptions([&] { ShowConnectionsWindow(&form, actions); }); });
    return item;
}
