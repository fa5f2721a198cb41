#pragma once
// The rules file: plain text, one rule a line, in the order they are tried.
//
//   equals PING => PONG
//   regex ^SET (\w+)=(\d+)$ => OK {1}={2}
//   contains ERROR => ACK {socket} after 250ms once
//   echo
//
// A line is KIND PATTERN => REPLY, then "after N ms|s" and "once" in either
// order; "echo" takes the options alone. "off " before a rule keeps it but
// leaves it off. "#" begins a comment line; blank lines are ignored.
//
//   escapes on
//   equals STATUS => OK\r\nREADY\x03
//
// "escapes on", a line of its own, makes the backslashes in the replies of
// the rules after it begin escapes (\r \n \t \0 \\ \xHH, as the send box
// reads them); "escapes off" ends that. Without it a backslash is a
// backslash, as in every file written before.

#include "rule.h"

#include <QString>

#include <vector>

namespace replies {

struct ParseError {
    int line;      // from 1
    QString what;  // "unknown kind 'x'", "missing '=>'", "invalid regex: ...", "bad delay 'x'"
};

struct Parsed {
    std::vector<Rule> rules;
    std::vector<ParseError> errors;  // none: every rule line was read
};

Parsed ParseRules(const QString &text);

// The text that ParseRules reads back as `rules`.
QString FormatRules(const std::vector<Rule> &rules);

// The file's rules. False, with the errors (or one of line 0 saying why the
// file cannot be read), when any line is wrong.
bool ReadRulesFile(const QString &path, Parsed &parsed);
// False, with the reason, when the file cannot be written.
bool WriteRulesFile(const QString &path, const std::vector<Rule> &rules, QString *error);

// "FILE:LINE: what" (a line of 0: "FILE: what"), as a command line says it.
QString FileErrorText(const QString &path, const ParseError &error);

}  // namespace replies
