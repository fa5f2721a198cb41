#include "run.h"

#include "clocktime.h"
#include "localtext.h"
#include "net.h"
#include "notices.h"
#include "outbox.h"

#include <QFileInfo>

namespace commands::internal {

void Notes::add(std::string_view line)
{
    const size_t start = texts_.size();
    texts_.append(line);
    try {
        spans_.emplace_back(start, line.size());
    } catch (...) {
        texts_.resize(start);
        throw;
    }
}

void Notes::add(std::span<const ReceivedLine> lines)
{
    for (const ReceivedLine &line : lines)
        add(line.text);
}

std::span<const ReceivedLine> Notes::lines()
{
    // Each line as of the moment the pass hands them over.
    const qint64 now = text::WallClockMs();
    lines_.clear();
    for (const auto &[start, size] : spans_)
        lines_.push_back({std::string_view(texts_).substr(start, size), now});
    return lines_;
}

void Notes::clear()
{
    texts_.clear();
    spans_.clear();
    lines_.clear();
}

Run::Run(RunId id, RunKind kind, QString name, std::vector<Target> targets)
    : id_(id), kind_(kind), name_(std::move(name)), targets_(std::move(targets))
{
}

void Run::end(bool, Notes &) noexcept
{
}

bool Run::connectionsGone() const
{
    for (const Target &t : targets_)
        if (net::ConnectionId(t.socket) == t.id)
            return false;
    return true;
}

std::string Run::origin() const
{
    if (kind_ == RunKind::file)
        return "file " + text::LocalText(QFileInfo(name_).fileName());
    const char *const word = kind_ == RunKind::repeat ? "repeat" : "command";
    return name_.isEmpty() ? std::string(word) : word + (" " + text::LocalText(name_));
}

bool Run::sendLine(const Target &target, std::string_view bytes, Notes &notes) const
{
    // The runs' thread's own, kept from line to line for its memory.
    thread_local replies::Outbox outbox;
    outbox.clear();
    try {
        outbox.add(bytes, origin());
    } catch (const std::bad_alloc &) {
        display::Tell(display::Notice::QueueNoMemory, target.socket, "out of memory");
        return true;
    }
    outbox.send(target.socket, target.id, true);
    if (outbox.notes().empty())  // gone, or no memory for saying it
        return net::ConnectionId(target.socket) == target.id;
    try {
        notes.add(outbox.notes());
    } catch (const std::bad_alloc &) {
        display::Tell(display::Notice::QueueNoMemory, target.socket, "out of memory");
    }
    return true;
}

RunState Run::state() const
{
    RunState s;
    s.id = id_;
    s.kind = kind_;
    s.name = name_;
    s.socket = targets_.empty() ? -1 : targets_.front().socket;
    s.targets = int(targets_.size());
    s.lines = lines_.load(std::memory_order_relaxed);
    s.rounds = rounds_.load(std::memory_order_relaxed);
    s.times = times_;
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    s.perSecond = seconds > 0 ? double(s.lines) / seconds : 0;
    fill(s);
    return s;
}

}  // namespace commands::internal
