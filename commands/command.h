#pragma once
// A command as the operator writes it in a commands file: a name, what it
// sends (one line, or steps run in order), and how often. Qt Core only.

#include <QString>

#include <string>
#include <vector>

namespace commands {

enum class StepKind {
    send,    // a line, as Enter sends one
    wait,    // a pause
    expect,  // a line from the connection that the pattern matches, within a time
};

struct Step {
    StepKind kind = StepKind::send;
    QString written;    // send: the text as written, escapes unread; expect: the pattern
    std::string bytes;  // send: the bytes the text stands for
    int ms = 0;         // wait: how long; expect: how long at most
    friend bool operator==(const Step &, const Step &) = default;
};

struct Command {
    QString name;
    std::vector<Step> steps;  // a plain command: one send step
    bool sequence = false;    // written as steps
    int everyMs = 0;          // a repeat: a round every so often; 0: once
    int times = 0;            // a repeat's rounds; 0: until stopped
    bool toAll = false;       // to every listed connection, not the chosen one
    friend bool operator==(const Command &, const Command &) = default;
};

// How long an expect waits when its line does not say.
inline constexpr int defaultExpectMs = 5000;

// A plain command sent once: what Enter does, with a text of its own.
bool SentAtOnce(const Command &command);

// "send TEXT", "wait 200ms", "expect REGEX within 2s", as a commands file
// has them.
QString StepText(const Step &step);
// The options as written after the text: " every 100ms times 5 to all", or "".
QString OptionsText(const Command &command);

}  // namespace commands
