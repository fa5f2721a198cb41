#pragma once
// Answering by rule: every line a client sends is offered to the rules in
// force, tried in order; the first that matches answers it, at once or after
// its delay, through the same queue as the operator's lines, and the status
// log says "send to %d : |%s|" as for the operator's.

#include "outbox.h"
#include "rule.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace replies {

// Puts `rules` in force for the next line received, dropping the ones that
// are unsound (RuleError); their once-a-connection memory starts afresh.
// Writes "replies: N rules on" and returns N. Any thread.
int Apply(const std::vector<Rule> &rules);

// The character set in force changed (text::SetCharset): the rules in force
// are made again, their texts encoded in it, their hits and what they keep
// of each connection kept. Says nothing. Any thread.
void Reencode();

// The rules last applied, and how many lines each has answered since
// (in the same order). Any thread.
std::vector<Rule> Current();
std::vector<std::uint64_t> Hits();
// How many of the rules in force are on (and sound). Any thread.
int RulesOn();

// A line received from the connection `id` on `socket`, offered to the
// rules; the connection's own thread calls it. With no rule on it returns
// at once. A reply due now goes into `outbox`, for the connection to send
// with the others of its read (Outbox::send); one with a delay is sent when
// due (within bounds: later.h). A once-only rule that has answered the
// connection, a rated one at its rate and a regex that gives up on the line
// let the next rule answer; the last two are said, as is a storm of replies
// to one connection. Never throws: what cannot be sent is said in the
// status log. The line is what the log shows of it: up to its first zero
// byte. `arrivalMs` is when its end came, ms since the epoch: a rate counts
// by it.
void Offer(int socket, std::uint64_t id, std::string_view line, std::int64_t arrivalMs, Outbox &outbox) noexcept;

// The connection `id` on `socket` has ended; its own thread says so, once
// its last line has been offered. The delayed replies still waiting for it
// are dropped, and said (at most once a second, net/notices.h). Never
// throws.
void ConnectionEnded(int socket, std::uint64_t id) noexcept;

// What `rules` would send for `line` from `socket` (once-only rules as if
// for a new connection); nothing when no rule answers it.
struct Answer {
    std::string reply;
    int delayMs = 0;
    int rule = -1;  // its place in `rules`
};
std::optional<Answer> Try(const std::vector<Rule> &rules, std::string_view line, int socket);

}  // namespace replies

// Reads the rules file at `path` and applies it. On failure applies nothing
// and sets `error` to one "FILE:LINE: what" line for each wrong line
// (replies::FileErrorsText).
bool LoadRepliesFile(const QString &path, QString *error);
