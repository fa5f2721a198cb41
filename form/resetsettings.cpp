/*
 * Adds the reset item to the View menu and asks before anything is forgotten. The question is
 * opened without blocking, and only its Yes button leads to ForgetSettings.
 */
#include "resetsettings.h"

#include "exceptions.h"
#include "remembered.h"
#include "Unit1.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>

void AddResetSettings(TForm1 &form)
{
    // Copied now, before the operator can resize the window. The menus must exist already, as the
    // next line uses them.
    const QSize designed = form.size();
    form.menus.view->addSeparator();
    form.menus.resetSettings = form.menus.view->addAction(QObject::tr("Reset Settin&gs..."));
    QObject::connect(form.menus.resetSettings, &QAction::triggered, &form, [&form, designed] {
        auto *question = new QMessageBox(
            QMessageBox::Question, QObject::tr("Reset settings"),
            QObject::tr("Forget every setting (the window's size and place, the menus' choices, the find bar's "
                        "options, the last folders and files) and start as at first? The lines sent are kept."),
            QMessageBox::Yes | QMessageBox::No, &form);  // the form's until it closes
        question->setObjectName(QStringLiteral("resetQuestion"));
        question->setAttribute(Qt::WA_DeleteOnClose);
        question->setDefaultButton(QMessageBox::No);
        // Enter and Escape both mean No, so a key pressed in haste forgets nothing.
        question->setEscapeButton(QMessageBox::No);
        // `designed` is captured by value because this function returned long before the answer
        // comes.
        QObject::connect(question, &QMessageBox::buttonClicked, &form, [&form, designed, question](QAbstractButton *b) {
            if (question->standardButton(b) == QMessageBox::Yes)
                ShowingExceptions([&] { ForgetSettings(form, designed); });
        });
        question->open();
    });
}
