#pragma once
// A menu bar put above a window's absolutely placed controls: the window
// grows by the bar's height and the controls keep their places below it.

#include <QList>

class QMenuBar;
class QWidget;

// Makes the bar (owned by `window`), as wide as the window whatever its
// width, and moves each of `controls` down by its height, once the menus
// are in it.
QMenuBar *MakeMenuBar(QWidget &window);
void PutMenuBarAbove(QWidget &window, QMenuBar &bar, const QList<QWidget *> &controls);
