#pragma once
// A reply rule as the operator writes it: which received lines it answers,
// and with what. Qt Core only.

#include <QString>

#include <optional>

namespace replies {

enum class Kind {
    equals,    // the line is the pattern
    prefix,    // the line begins with it
    contains,  // the line holds it somewhere
    regex,     // the whole line matches it (QRegularExpression)
    echo,      // every line; the reply is the line itself
};

struct Rule {
    bool on = true;
    Kind kind = Kind::equals;
    QString pattern;  // none for echo
    QString reply;    // a template (template.h); none for echo, which sends {line}
    int delayMs = 0;  // how long after the line the reply goes
    bool once = false;  // at most one reply a connection
    int perSecond = 0;  // at most this many replies a second to a connection; 0: no bound
    bool escapes = false;  // the reply's backslashes begin escapes (escapes.h)
    friend bool operator==(const Rule &, const Rule &) = default;
};

// The kind's name in the rules file, and back (nothing for an unknown name).
QString KindName(Kind kind);
std::optional<Kind> KindNamed(const QString &name);

// "250ms" or "2s" as milliseconds, at most an hour; nothing for anything
// else. "" is no delay (0).
std::optional<int> ParseDelay(const QString &text);
// The shortest of the two forms; "" for none.
QString DelayText(int ms);

// "100/s" as 100, from 1 to a million; nothing for anything else. "" is no
// bound (0).
std::optional<int> ParseRate(const QString &text);
// "100/s"; "" for none.
QString RateText(int perSecond);

// Why the rule cannot be used (its regex does not compile, its reply holds
// an escape that is none), or "".
QString RuleError(const Rule &rule);
// Why its reply cannot be used, or "".
QString ReplyError(const Rule &rule);

}  // namespace replies
