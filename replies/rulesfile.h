#pragma once
// The rules file: plain text, one rule a line, in the order they are tried.
//
//   equals PING => PONG
//   regex ^SET (\w+)=(\d+)$ => OK {1}={2}
//   contains ERROR => ACK {socket} after 250ms once
//   echo
//
// A line is KIND PATTERN => REPLY, then "after N ms|s", "once" and "at most
// N/s" in any order; "echo" takes the options alone. "off " before a rule
// keeps it but leaves it off. "#" begins a comment line; blank lines are
// ignored. "quoted " before the kind (after any "off ") has the pattern and
// the reply in double quotes, with \" \\ \t \r \n inside: what a plain
// line cannot hold.
//
//   quoted equals "a=>b" => " see you after lunch"
//
//   escapes on
//   equals STATUS => OK\r\nREADY\x03
//
// "escapes on", a line of its own, makes the backslashes in the replies of
// the rules after it begin escapes (\r \n \t \0 \\ \xHH, as the send box
// reads them); "escapes off" ends that. Without it a backslash is a
// backslash, as in every file written before.

#include "rule.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace replies {

struct ParseError {
    int line;      // from 1
    QString what;  // "unknown kind 'x'", "missing '=>'", "invalid regex: ...", "bad delay 'x'", "invalid UTF-8"
};

struct Parsed {
    std::vector<Rule> rules;
    std::vector<ParseError> errors;  // none: every rule line was read
};

Parsed ParseRules(const QString &text);
// A file's bytes: UTF-8 (a rule line that is not is wrong: "invalid
// UTF-8"), a byte order mark at the start and CR bytes left out.
Parsed ParseRulesFile(QByteArray bytes);

// The text that ParseRulesFile reads back as `rules`, as UTF-8, when
// SaveError has nothing to say of them: each rule plain, or quoted where
// plain would read back otherwise.
QString FormatRules(const std::vector<Rule> &rules);

// Why `rules` cannot be written so as to load again ("rule 2: missing
// pattern"), or "": the first such rule.
QString SaveError(const std::vector<Rule> &rules);

// The file's rules. False, with the errors (or one of line 0 saying why the
// file cannot be read), when any line is wrong.
bool ReadRulesFile(const QString &path, Parsed &parsed);
// Writes `rules` so that ReadRulesFile reads them back as they are. False,
// with the reason, when the file cannot be written or a rule would not read
// back (SaveError); then nothing is written.
bool WriteRulesFile(const QString &path, const std::vector<Rule> &rules, QString *error);

// "FILE:LINE: what" (a line of 0: "FILE: what"), as a command line says it.
QString FileErrorText(const QString &path, const ParseError &error);
// Every error so, joined by '\n'.
QString FileErrorsText(const QString &path, const std::vector<ParseError> &errors);

}  // namespace replies
