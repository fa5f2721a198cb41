#pragma once
// View → Connections (Ctrl+Shift+C): the Connections window, whose actions
// on a connection are the main window's.

struct ConnectionActions;
struct Menus;
class QAction;
class QWidget;

// Adds the item to the View menu of `menus`, which owns it; the window it
// opens belongs to `form`.
QAction *AddConnectionsItem(const Menus &menus, QWidget &form, const ConnectionActions &actions);
