#pragma once
// The program's main window for the window suites.

#include "fixtures.h"
#include "Unit1.h"
#include "sendtools.h"
#include "support/linereader.h"

#include <QComboBox>
#include <QKeyCombination>
#include <QList>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>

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

// The main window shown and active, listening on a free port.
struct ServingForm : ShownForm {
    ServingForm() : ShownForm(true), port(listen()) {}
    SendTools &tools() { return *form.sendTools; }
    int port;
};

// A client of the window's server, listed, and how it reads.
struct FormClient {
    explicit FormClient(ServingForm &w) : listed(w, w.port), reader(listed.fd.get()) {}
    // Makes it the window's chosen connection.
    void choose(ServingForm &w) const;
    // The next line within `ms`, without CR LF, the display served meanwhile.
    std::optional<std::string> line(int ms = 20000);
    bool send(const std::string &text) const;  // with CR LF
    int socket() const { return listed.number; }
    ListedClient listed;
    LineReader reader;
};

// A listed client that the window's server numbers `number` (see
// support::numberedClient).
ListedClient numberedClient(ShownForm &w, int number);

}  // namespace support
