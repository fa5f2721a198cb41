/*
 * Makes small dialogs that delete themselves on closing. Question hands its dialog back unopened
 * for the caller to finish, while Warn opens its box with open(), which returns at once instead of
 * waiting for an answer.
 */
#include "questions.h"

#include <QInputDialog>
#include <QMessageBox>

// The pointer returned must not be used after the dialog has closed.
QInputDialog *Question(QWidget &form, const QString &name, const QString &title, const QString &label)
{
    auto *dialog = new QInputDialog(&form);  // the form's until it closes
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    return dialog;
}

void Warn(QWidget &form, const QString &name, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, &form);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);  // the form's until it closes
    box->open();
}
