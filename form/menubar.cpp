#include "menubar.h"

#include <QEvent>
#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// The window has no layout to stretch the bar with it.
class BarFollowsWidth final : public QObject {
public:
    BarFollowsWidth(QMenuBar &bar, QWidget &window) : QObject(&bar), bar_(bar) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            bar_.resize(static_cast<QWidget *>(watched)->width(), bar_.height());
        return QObject::eventFilter(watched, event);
    }

private:
    QMenuBar &bar_;
};

}  // namespace

QMenuBar *MakeMenuBar(QWidget &window)
{
    auto *bar = new QMenuBar(&window);  // owned by the window
    // In the window on every desktop: the controls' places below it are
    // the same everywhere.
    bar->setNativeMenuBar(false);
    return bar;
}

void PutMenuBarAbove(QWidget &window, QMenuBar &bar, const QList<QWidget *> &controls)
{
    const int height = bar.sizeHint().height();
    bar.setGeometry(0, 0, window.width(), height);
    new BarFollowsWidth(bar, window);  // owned by the bar
    for (QWidget *control : controls)
        control->move(control->x(), control->y() + height);
    window.resize(window.width(), window.height() + height);
}

void NameShortcuts(QMenu &menu)
{
    for (QAction *action : menu.actions()) {
        const QKeySequence key = action->shortcut();
        if (!key.isEmpty() && !action->text().contains(QLatin1Char('\t')))
            action->setText(action->text() + QLatin1Char('\t') + key.toString(QKeySequence::NativeText));
    }
}

void NameShortcutsInMenus(QMenuBar &bar)
{
    for (QMenu *menu : bar.findChildren<QMenu *>())
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { NameShortcuts(*menu); });
}
