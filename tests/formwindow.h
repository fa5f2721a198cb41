#pragma once
// The program's main window for the window suites.

#include "fixtures.h"
#include "Unit1.h"

#include <QComboBox>
#include <QKeyCombination>
#include <QList>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace support {

// The main window shown (and active, when asked), with the socket layer
// started as the program starts it. At the end every listener it started
// is made to fail, which ends every connection, and it waits until all have
// tidied up, so that nothing spills into the next test's log.
struct ShownForm {
    explicit ShownForm(bool active = false);
    ~ShownForm();
    ShownForm(const ShownForm &) = delete;
    ShownForm &operator=(const ShownForm &) = delete;

    // Starts listening as the operator does, with `portText` in the port
    // field (a free port when none is given); returns the port listened on,
    // or 0.
    int listen(const QString &portText);
    int listen();
    // Starts a listener for `listenSocket`, made by the caller; it ends with
    // the window's.
    void serve(int listenSocket);

    QString lastStatus() const;
    // How many of the status log's lines are `line`.
    int count(const QString &line) const;

    // Presses `key` where the focus is.
    void key(QKeyCombination key);
    QWidget *focus() const;
    QComboBox &list() const { return *form.ComboBox1; }

    TForm1 form;
    int usesBefore = 0;
};

// The form's thirteen controls, in the order they are described; and
// their places.
QList<QWidget *> controls(Ui::TForm1 &ui);
QList<QRect> placesOf(Ui::TForm1 &ui);

// The main window shown and active.
struct ActiveForm : ShownForm {
    ActiveForm() : ShownForm(true) {}
};

// Answers every question box that the window asks with `answer`, and
// keeps what it asked; while it lives.
struct Answering {
    explicit Answering(QMessageBox::StandardButton answer);
    QTimer poll;
    QStringList asked;
};

// A listed client that the window's server numbers `number` (see
// support::numberedClient).
ListedClient numberedClient(ShownForm &w, int number);

}  // namespace support
