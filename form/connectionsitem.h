#pragma once
// View → Connections (Ctrl+Shift+C): the Connections window, whose actions
// on a connection are the main window's.

struct ConnectionActions;
struct Menus;
class QAction;
class QWidget;

// Adds the item to the View menu of `menus`; the action is owned by `form`.
QAction *AddConnectionsItem(const Menus &menus, QWidget &form, const ConnectionActions &actions);
