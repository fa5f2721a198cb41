#include "keys.h"

#include "ui_Unit1.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

namespace {

// Return and Enter press a button, whatever the modifiers: outside a dialog
// a button takes only Space.
class ReturnPresses final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                static_cast<QAbstractButton *>(watched)->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// A shortcut on the window, named in the control's tooltip.
template <class Run>
void bind(QWidget &window, QWidget *control, QKeyCombination key, Run run)
{
    const QKeySequence sequence(key);
    auto *shortcut = new QShortcut(sequence, &window);  // owned by the window
    QObject::connect(shortcut, &QShortcut::activated, &window, run);
    control->setToolTip(sequence.toString(QKeySequence::NativeText));
}

// Focus moved by a shortcut, as a Tab would move it (the text selected in
// a one-line field, the focus frame shown).
void focusFrom(QWidget *control)
{
    control->setFocus(Qt::ShortcutFocusReason);
}

}  // namespace

void InstallKeys(QWidget &window, Ui::TForm1 &form)
{
    auto *returnPresses = new ReturnPresses(&window);  // owned by the window
    for (QPushButton *button : {form.Button1, form.Button2, form.Button3})
        button->installEventFilter(returnPresses);

    bind(window, form.Edit1, Qt::ALT | Qt::Key_P, [&form] { focusFrom(form.Edit1); });
    bind(window, form.Button1, Qt::ALT | Qt::Key_L, [&form] { form.Button1->click(); });
    bind(window, form.Memo1, Qt::ALT | Qt::Key_R, [&form] { focusFrom(form.Memo1); });
    bind(window, form.Memo3, Qt::ALT | Qt::Key_G, [&form] { focusFrom(form.Memo3); });
    // The socket list stays out of the Tab order: this is the way in.
    bind(window, form.ComboBox1, Qt::ALT | Qt::Key_S, [&form] {
        focusFrom(form.ComboBox1);
        form.ComboBox1->lineEdit()->selectAll();  // a number typed replaces the one shown
    });
    bind(window, form.Memo2, Qt::ALT | Qt::Key_T, [&form] { focusFrom(form.Memo2); });
    bind(window, form.Button3, Qt::ALT | Qt::Key_D, [&form] { form.Button3->click(); });
    bind(window, form.Button2, Qt::ALT | Qt::Key_X, [&form] { form.Button2->click(); });
}
