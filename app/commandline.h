#pragma once
// The program's command line, read before any window is made: what it asks
// of the window, or what to print and the status to exit with at once.

#include "linecutter.h"
#include "sendend.h"
#include "sentline.h"
#include "tlsoptions.h"

#include <QString>
#include <QStringList>

#include <optional>

struct Options {
    std::optional<int> port;  // --port N: the port field
    bool listen = false;      // --listen: start is pressed once the window is up
    QString record;           // --record FILE: recording from the start; empty: none
    QString replies;          // --replies FILE: rules in force from the start; empty: none
    QString commands;         // --commands FILE: the Commands menu's from the start; empty: none
    // --line-end lf|cr|any|TEXT and --idle-flush MS: how received lines
    // are cut, for this run; unset: as last chosen in the menus.
    std::optional<net::LineEnds> lineEnds;
    std::optional<int> idleFlushMs;  // 0: never
    // --send-end crlf|lf|cr|none, --escapes, --hex-input: what sent lines
    // end with and how the send box is read, for this run; unset: as last
    // chosen in the menus.
    std::optional<net::SendEnd> sendEnd;
    bool escapes = false;
    bool hexInput = false;
    // --headless: no window, the logs on standard output and error (--port
    // needed, --listen implied); --json, --expect REGEX and --within
    // SECONDS shape and judge such a run (headless.h).
    bool headless = false;
    bool json = false;
    std::optional<QString> expect;
    std::optional<int> withinMs;
    TlsOptions tls;                  // --tls, --cert, --key, --tls-ca
    // --show-sent and --times MODE: the received log's sent lines and the
    // time its lines show, for this run; unset: as last chosen in the menus
    // (in --json, out lines only with --show-sent).
    bool showSent = false;
    std::optional<text::TimesShown> times;
    // --charset NAME: the logs' and the send box's character set, for this
    // run; empty: as last chosen in the menus.
    QString charset;
};

struct CommandLine {
    Options options;
    // Set when the program is to exit at once with this status, printing
    // `output`: to standard output with 0 (--help, --version), to standard
    // error otherwise (2: an unknown option, a bad value, an option with a
    // value given twice).
    std::optional<int> exitStatus;
    QString output;
};

// Reads `arguments`, the program's name first. Qt's own options (-platform,
// -style, ...) are let through for the application to take. Needs no
// application object; its name and version come from start-up's
// NameApplication().
CommandLine ReadCommandLine(const QStringList &arguments);
