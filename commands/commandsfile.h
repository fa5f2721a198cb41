#pragma once
// The commands file: plain text, one command a line, in the order of the
// Commands menu (the first nine are Ctrl+1 ... Ctrl+9).
//
//   hello => HELLO\x21
//   status => AT+STATUS?\r
//   ticks => TICK every 100ms times 5
//   login =>
//     send USER admin
//     expect ^OK within 2s
//     wait 200ms
//     send STATUS
//
// A line is NAME => TEXT, then "every N ms|s", "times N" and "to all" in
// any order; the text takes backslash escapes (text/escapes.h). A command
// with no text whose next lines are indented is a sequence: each indented
// line a step. "#" begins a comment line; blank lines are ignored. Errors
// are said as the rules file's are (replies/rulesfile.h).

#include "command.h"
#include "rulesfile.h"

#include <QString>

#include <vector>

namespace commands {

using replies::ParseError;

struct Parsed {
    std::vector<Command> commands;
    std::vector<ParseError> errors;  // none: every command line was read
};

Parsed ParseCommands(const QString &text);

// The text that ParseCommands reads back as `commands`.
QString FormatCommands(const std::vector<Command> &commands);

// The file's commands. False, with the errors (or one of line 0 saying why
// the file cannot be read), when any line is wrong.
bool ReadCommandsFile(const QString &path, Parsed &parsed);
// Writes `text` as it is; false, with the reason, when it cannot.
bool WriteCommandsFile(const QString &path, const QString &text, QString *error);

}  // namespace commands
