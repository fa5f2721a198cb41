#pragma once
// The program's main window for the window suites.

#include "support/fd.h"
#include "Unit1.h"

#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace support {

// The main window shown (and active, when asked), with the socket layer
// started as the program starts it. At the end every listener it started
// is made to fail, which ends every connection, and it waits until all have
// tidied up, so that nothing spills into the next test's log.
struct ShownForm {
    explicit ShownForm(bool active);
    ~ShownForm();
    ShownForm(const ShownForm &) = delete;
    ShownForm &operator=(const ShownForm &) = delete;

    TForm1 form;
    int usesBefore = 0;
};

// A client connected to the window's server on `port` and listed;
// `number` is its socket number on the server.
struct ListedClient {
    ListedClient(ShownForm &w, int port);
    Fd fd;
    int number = -1;
};

// Answers every question box that the window asks with `answer`, and
// keeps what it asked; while it lives.
struct Answering {
    explicit Answering(QMessageBox::StandardButton answer);
    QTimer poll;
    QStringList asked;
};

}  // namespace support
