#pragma once
// A menu bar put above a window's absolutely placed controls: the window
// grows by the bar's height and the controls keep their places below it.

#include <QList>

class QMenu;
class QMenuBar;
class QWidget;

// Makes the bar (owned by `window`), as wide as the window whatever its
// width, and moves each of `controls` down by its height, once the menus
// are in it.
QMenuBar *MakeMenuBar(QWidget &window);
void PutMenuBarAbove(QWidget &window, QMenuBar &bar, const QList<QWidget *> &controls);

// Each item with a shortcut says it in its text, after a tab, as Qt's own
// text boxes' menus do: a screen reader reads an item's text, not the key
// drawn beside it. In every menu of `bar` (and their submenus), each time
// it opens, and in `menu` now.
void NameShortcutsInMenus(QMenuBar &bar);
void NameShortcuts(QMenu &menu);
