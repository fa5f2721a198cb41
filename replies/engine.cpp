// The rules in force, their hits and once-a-connection memory, and the
// offer of each received line to them.

#include "replies.h"

#include "later.h"
#include "matcher.h"
#include "rulesfile.h"
#include "trial.h"

#include "display.h"
#include "format.h"
#include "localtext.h"
#include "net.h"
#include "notices.h"
#include "sentlines.h"

#include <QRegularExpressionMatch>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

namespace replies {

namespace {

// Replies to one connection in a second that are said as a storm: two
// echoes joined by a relay answer each other some 265,000 times a second.
constexpr int stormReplies = 10000;

// The rules applied together. Made on the window's thread, then shared by
// the connection threads: only the hits and the connections' memory change.
// A set made again for another character set shares both with the one it
// takes the place of.
struct RuleSet {
    std::vector<Rule> applied;           // as the operator gave them
    std::vector<Matcher> matchers;       // those on and sound, in order
    std::vector<int> place;              // each matcher's place in `applied`
    std::vector<int> remembered;         // by matcher: its place in a Memory, or -1 (neither once nor rated)
    int rememberedCount = 0;
    std::shared_ptr<std::atomic<std::uint64_t>[]> hits;  // by place in `applied`
    bool needsText = false;

    // What a once-only or rated rule has sent a connection.
    struct Kept {
        bool answered = false;     // once: it has
        std::int64_t secondAt = 0;  // rated: when its second began (ms since the epoch)
        int inSecond = 0;          // rated: its replies in that second
    };
    // By connection identity. A connection that has gone is forgotten when
    // the memory is next swept.
    struct Memory {
        int socket;
        std::vector<Kept> rules;  // by `remembered`
    };
    struct Memories {
        std::mutex mutex;
        std::unordered_map<std::uint64_t, Memory> byConnection;
        size_t sweepAt = 64;
    };
    std::shared_ptr<Memories> memories = std::make_shared<Memories>();

    enum class Admit { yes, answered, overRate };
    // Whether matcher `m` may answer connection `id` a line that came at
    // `arrivalMs`, noting it if so: not once it has answered (once), nor
    // past its rate in the second since its first reply of that second.
    Admit admit(std::uint64_t id, int socket, size_t m, std::int64_t arrivalMs)
    {
        const Matcher &rule = matchers[m];
        std::lock_guard lock(memories->mutex);
        auto &memory = memories->byConnection;
        Memory &mem = memory.try_emplace(id, Memory{socket, std::vector<Kept>(size_t(rememberedCount))}).first->second;
        Kept &kept = mem.rules[size_t(remembered[m])];
        if (rule.once() && kept.answered)
            return Admit::answered;
        if (rule.perSecond() > 0) {
            if (kept.inSecond == 0 || arrivalMs < kept.secondAt || arrivalMs - kept.secondAt >= 1000)
                kept = {kept.answered, arrivalMs, 0};
            if (kept.inSecond >= rule.perSecond())
                return Admit::overRate;
            ++kept.inSecond;
        }
        kept.answered = true;
        if (memory.size() >= memories->sweepAt) {
            std::erase_if(memory, [](const auto &entry) {
                return net::ConnectionId(entry.second.socket) != entry.first;
            });
            memories->sweepAt = 2 * memory.size() + 64;
        }
        return Admit::yes;
    }
};

// This connection thread's replies in the present second, so that a storm
// of them is said. A thread serves one connection.
void countReply(std::uint64_t id, int socket, std::int64_t arrivalMs)
{
    thread_local std::uint64_t counted = 0;
    thread_local std::int64_t secondAt = 0;
    thread_local int inSecond = 0;
    if (counted != id || arrivalMs < secondAt || arrivalMs - secondAt >= 1000) {
        counted = id;
        secondAt = arrivalMs;
        inSecond = 0;
    }
    if (++inSecond == stormReplies) {
        char many[48];
        std::snprintf(many, sizeof many, "%d replies within a second", stormReplies);
        display::Tell(display::Notice::ReplyStorm, socket, many);
    }
}

// The set in force, behind a lock, with a count of the sets applied so that
// a connection thread takes the lock only when the set has changed since
// its last line. (std::atomic<std::shared_ptr> would do it in one, but
// libstdc++ 12 releases its internal lock with relaxed order on a load,
// a race in the memory model's terms.)
std::mutex inForceMutex;
std::shared_ptr<RuleSet> inForce;
std::atomic<std::uint64_t> applied{0};
// Read first by every line: with no rule on, nothing else is.
std::atomic<bool> anyOn{false};

std::shared_ptr<RuleSet> loadInForce()
{
    std::lock_guard lock(inForceMutex);
    return inForce;
}

// This thread's copy of the set in force, renewed when a new one has been
// applied; valid until the thread's next call.
const std::shared_ptr<RuleSet> &setInForce()
{
    thread_local std::shared_ptr<RuleSet> cached;
    thread_local std::uint64_t seen = 0;
    if (applied.load(std::memory_order_acquire) != seen) {
        std::lock_guard lock(inForceMutex);
        cached = inForce;
        seen = applied.load(std::memory_order_relaxed);
    }
    return cached;
}

std::shared_ptr<RuleSet> makeSet(const std::vector<Rule> &rules)
{
    auto set = std::make_shared<RuleSet>();
    set->applied = rules;
    set->hits = std::make_unique<std::atomic<std::uint64_t>[]>(rules.size());
    for (size_t i = 0; i < rules.size(); ++i) {
        if (!rules[i].on || !RuleError(rules[i]).isEmpty())
            continue;
        set->matchers.emplace_back(rules[i]);
        set->place.push_back(int(i));
        set->remembered.push_back(rules[i].once || rules[i].perSecond > 0 ? set->rememberedCount++ : -1);
        set->needsText = set->needsText || set->matchers.back().needsText();
    }
    return set;
}

// The first matcher of `set` that answers `line` from `socket`, from
// `first` on, with its captures in `match` (null when no rule is a regex);
// -1 for none. A regex that gives up on the line is said, and passed by.
int firstMatch(const RuleSet &set, size_t first, std::string_view line, const QString &decoded,
               QRegularExpressionMatch *match, int socket)
{
    for (size_t m = first; m < set.matchers.size(); ++m) {
        const Found found = set.matchers[m].matches(line, decoded, match);
        if (found == Found::yes)
            return int(m);
        if (found == Found::tooComplex) {
            char rule[16];
            std::snprintf(rule, sizeof rule, "%d", set.place[m] + 1);
            display::Tell(display::Notice::PatternTooComplex, socket, rule);
        }
    }
    return -1;
}

}  // namespace

int Apply(const std::vector<Rule> &rules)
{
    std::shared_ptr<RuleSet> set = makeSet(rules);
    const int on = int(set->matchers.size());
    {
        std::lock_guard lock(inForceMutex);
        inForce = std::move(set);
        applied.fetch_add(1, std::memory_order_release);
    }
    anyOn.store(on > 0);
    display::AppendLine(StatusMemo, text::Format("replies: %d %s on", on, on == 1 ? "rule" : "rules"));
    return on;
}

void Reencode()
{
    const std::shared_ptr<RuleSet> was = loadInForce();
    if (!was)
        return;
    std::shared_ptr<RuleSet> set = makeSet(was->applied);
    set->hits = was->hits;
    set->memories = was->memories;
    std::lock_guard lock(inForceMutex);
    // Rules applied meanwhile were made for the set in force already.
    if (inForce != was)
        return;
    inForce = std::move(set);
    applied.fetch_add(1, std::memory_order_release);
}

std::vector<Rule> Current()
{
    const std::shared_ptr<RuleSet> set = loadInForce();
    return set ? set->applied : std::vector<Rule>();
}

int RulesOn()
{
    const std::shared_ptr<RuleSet> set = loadInForce();
    return set ? int(set->matchers.size()) : 0;
}

std::vector<std::uint64_t> Hits()
{
    const std::shared_ptr<RuleSet> set = loadInForce();
    std::vector<std::uint64_t> hits;
    if (set)
        for (size_t i = 0; i < set->applied.size(); ++i)
            hits.push_back(set->hits[i].load(std::memory_order_relaxed));
    return hits;
}

void Offer(int socket, std::uint64_t id, std::string_view text, std::int64_t arrivalMs, Outbox &outbox) noexcept
{
    if (id == 0 || !anyOn.load(std::memory_order_relaxed))
        return;
    try {
        const std::chrono::system_clock::time_point arrival{std::chrono::milliseconds(arrivalMs)};
        const std::shared_ptr<RuleSet> &set = setInForce();
        if (!set)
            return;
        const std::string_view line = text.substr(0, text.find('\0'));
        const QString decoded = set->needsText ? text::Decoded(line) : QString();
        // Made only for a regex: making one takes memory, a line at a time.
        std::optional<QRegularExpressionMatch> captures;
        if (set->needsText)
            captures.emplace();
        QRegularExpressionMatch *const match = captures ? &*captures : nullptr;
        for (int m = firstMatch(*set, 0, line, decoded, match, socket); m != -1;
             m = firstMatch(*set, size_t(m) + 1, line, decoded, match, socket)) {
            const Matcher &rule = set->matchers[size_t(m)];
            // A once-only rule that has answered this connection, or a rated
            // one at its rate, lets the next rule answer.
            if (set->remembered[size_t(m)] != -1) {
                const RuleSet::Admit admitted = set->admit(id, socket, size_t(m), arrivalMs);
                if (admitted == RuleSet::Admit::overRate) {
                    char which[48];
                    std::snprintf(which, sizeof which, "%d (at most %d/s)", set->place[size_t(m)] + 1,
                                  rule.perSecond());
                    display::Tell(display::Notice::OverRate, socket, which);
                }
                if (admitted != RuleSet::Admit::yes) {
                    if (match)
                        *match = QRegularExpressionMatch();  // its captures are not the next rule's
                    continue;
                }
            }
            set->hits[size_t(set->place[size_t(m)])].fetch_add(1, std::memory_order_relaxed);
            countReply(id, socket, arrivalMs);
            std::string reply = rule.reply({line, match, socket, arrival});
            // Named only for a sent line to show it.
            char origin[24] = "";
            if (display::SentLinesShown() && rule.echoes())
                std::snprintf(origin, sizeof origin, "echo");
            else if (display::SentLinesShown())
                std::snprintf(origin, sizeof origin, "rule %d", set->place[size_t(m)] + 1);
            if (rule.delayMs() == 0)
                outbox.add(reply, origin);
            else
                internal::SendLater(std::chrono::steady_clock::now() + std::chrono::milliseconds(rule.delayMs()),
                                    socket, id, std::move(reply), origin);
            return;
        }
    } catch (...) {
        display::Tell(display::Notice::QueueNoMemory, socket, "out of memory");
    }
}

std::optional<Answer> Try(const std::vector<Rule> &rules, std::string_view line, int socket)
{
    Trial trial;
    for (size_t i = 0; i < rules.size(); ++i)
        trial.insert(i, rules[i]);
    return trial.answer(line, socket);
}

}  // namespace replies

bool LoadRepliesFile(const QString &path, QString *error)
{
    replies::Parsed parsed;
    if (!replies::ReadRulesFile(path, parsed)) {
        if (error)
            *error = replies::FileErrorsText(path, parsed.errors);
        return false;
    }
    replies::Apply(parsed.rules);
    return true;
}
