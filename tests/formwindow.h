#pragma once
// The program's main window for the window suites.

#include "support/fd.h"
#include "Unit1.h"

#include <QKeyCombination>
#include <QString>
#include <QWidget>

#include <functional>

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

    TForm1 form;
    int usesBefore = 0;
};

// The main window shown and active.
struct ActiveForm : ShownForm {
    ActiveForm() : ShownForm(true) {}
};

// A client connected to the window's server and listed; `number` is its
// socket number on the server (-1 if it was not listed in time).
struct ListedClient {
    // Connected to `port`, with a receive buffer of that size if one is given.
    ListedClient(ShownForm &w, int port, int receiveBuffer = 0);
    // Connected by `connect`, which returns the client's descriptor.
    ListedClient(ShownForm &w, const std::function<Fd()> &connect);
    Fd fd;
    int number = -1;
};

// A listed client that the window's server numbers `number` (see
// support::numberedClient).
ListedClient numberedClient(ShownForm &w, int number);

}  // namespace support
