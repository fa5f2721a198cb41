/*
 * Notes the focused control at the call, and one event-loop turn after the dialog finishes
 * activates the parent window and restores that focus.
 */
#include "dialogfocus.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace targetwidgets {

void GiveBackFocusAfter(QDialog &dialog)
{
    QWidget *window = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (!window)
        return;
    QWidget *focus = QApplication::focusWidget();
    // Guarded, as the control may be deleted meanwhile; focus outside the window's children counts
    // as none.
    const QPointer<QWidget> before = focus && window->isAncestorOf(focus) ? focus : nullptr;
    QObject::connect(&dialog, &QDialog::finished, window, [window, before] {
        // After the dialog has hidden: what it does on its way out comes first.
        QTimer::singleShot(0, window, [window, before] {
            if (!window->isVisible() || QApplication::activeModalWidget())
                return;
            window->activateWindow();
            if (before && before->isVisible())
                before->setFocus(Qt::OtherFocusReason);
        });
    });
}

}  // namespace targetwidgets
