// A file sent to one connection: its lines one by one, or its bytes as
// they are, never more waiting for the client than its queue's bound.

#include "runkinds.h"

#include "format.h"
#include "localtext.h"
#include "net.h"
#include "sendshown.h"

#include <QFile>

#include <memory>

namespace commands::internal {

namespace {

constexpr size_t chunk = size_t(64) << 10;  // read at a time, and queued at a time as bytes
constexpr size_t longestLine = 9998;        // as SendLine takes one
constexpr std::uint64_t linesSaid = 100;    // one by one; the rest in the file's summing up
constexpr int linesAPass = 256;             // then the other runs have their turn
// How soon a line the queue had no room for is offered again: long
// enough for the client to take some, short enough to keep it busy.
constexpr auto retryAfter = std::chrono::milliseconds(5);

class FileSendRun final : public Run {
public:
    FileSendRun(RunId id, const FileSend &file, Target target, std::unique_ptr<QFile> opened)
        : Run(id, RunKind::file, file.path, {target}),
          file_(std::move(opened)),
          asLines_(file.lines),
          pause_(file.pauseMs),
          path_(text::LocalText(file.path)),
          total_(std::uint64_t(std::max<qint64>(file_->size(), 0)))
    {
    }

    std::optional<Clock::time_point> advance(Clock::time_point now, Notes &notes) noexcept override
    {
        try {
            return asLines_ ? sendLines(now, notes) : sendBytes(now, notes);
        } catch (const std::bad_alloc &) {
            waiting_ = true;
            return now + retryAfter;
        }
    }

    void end(bool connectionsGone, Notes &notes) noexcept override
    {
        try {
            notes.add(connectionsGone ? summary(": the connection has ended") : summary(", stopped"));
        } catch (const std::bad_alloc &) {
        }
        file_.reset();
    }

protected:
    void fill(RunState &s) const override
    {
        s.done = done_.load(std::memory_order_relaxed);
        s.total = total_;
        s.waiting = waiting_.load(std::memory_order_relaxed);
        if (!asLines_) {
            s.bytes = true;
            s.lines = sent_.load(std::memory_order_relaxed);
            const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
            s.perSecond = seconds > 0 ? double(s.lines) / seconds : 0;
        }
    }

private:
    const Target &target() const { return targets_.front(); }

    // "file PATH: N lines sent to socket S<how>".
    std::string summary(const char *how) const
    {
        const unsigned long long lines = lines_.load();
        if (!asLines_)
            return text::Format("file %s: %llu bytes sent to socket %d%s", path_.c_str(),
                                (unsigned long long)sent_.load(), target().socket, how);
        std::string said = text::Format("file %s: %llu %s sent to socket %d", path_.c_str(), lines,
                                        lines == 1 ? "line" : "lines", target().socket);
        if (tooLong_ > 0)
            said += text::Format(", %llu too long (over 9998 bytes) left out", (unsigned long long)tooLong_);
        return said + how;
    }

    // The next line of the file into `line_`; false at its end. A line too
    // long to send is read past, not held.
    bool nextLine()
    {
        for (;;) {
            const size_t end = buffer_.find('\n', at_);
            if (end != std::string::npos || eof_) {
                if (end == std::string::npos && at_ == buffer_.size() && !skipping_)
                    return false;
                const size_t stop = end == std::string::npos ? buffer_.size() : end;
                line_.assign(buffer_, at_, stop - at_);
                if (end != std::string::npos && !line_.empty() && line_.back() == '\r')
                    line_.pop_back();
                at_ = end == std::string::npos ? buffer_.size() : end + 1;
                lineTooLong_ = skipping_;
                skipping_ = false;
                return true;
            }
            if (buffer_.size() - at_ > longestLine + 2) {
                skipping_ = true;  // the rest up to its end is dropped as it comes
                at_ = buffer_.size();
            }
            buffer_.erase(0, at_);
            at_ = 0;
            read();
        }
    }

    void read()
    {
        const size_t had = buffer_.size();
        buffer_.resize(had + chunk);
        const qint64 got = file_->read(buffer_.data() + had, qint64(chunk));
        buffer_.resize(had + size_t(std::max<qint64>(got, 0)));
        eof_ = got <= 0;
        done_.fetch_add(std::uint64_t(std::max<qint64>(got, 0)), std::memory_order_relaxed);
    }

    std::optional<Clock::time_point> sendLines(Clock::time_point now, Notes &notes)
    {
        for (int n = 0; n < linesAPass; ++n) {
            if (!pending_) {
                if (!nextLine()) {
                    notes.add(summary(""));
                    return std::nullopt;
                }
                pending_ = true;
            }
            const std::string_view line = line_;
            net::Queued result = lineTooLong_ ? net::Queued::tooLong : net::Queued::yes;
            if (!lineTooLong_)
                result = net::QueueShown(target().socket, target().id, line, origin());
            switch (result) {
            case net::Queued::full:
            case net::Queued::noMemory:
                waiting_ = true;
                return now + retryAfter;
            case net::Queued::gone:
                notes.add(summary(": the connection has ended"));
                return std::nullopt;
            case net::Queued::tooLong:
                ++tooLong_;
                if (lines_ + tooLong_ <= linesSaid)
                    notes.add("string is too long");
                break;
            case net::Queued::yes:
                lines_.fetch_add(1, std::memory_order_relaxed);
                break;
            }
            waiting_ = false;
            pending_ = false;
            // Said as Enter says it, for the first hundred lines; a line
            // read past is not at hand to be said whole.
            if (lines_ + tooLong_ <= linesSaid && !lineTooLong_)
                notes.add(text::Format("send to %d : |", target().socket) + line_ + "|");
            if (pause_.count() > 0)
                return now + pause_;
        }
        return now;
    }

    std::optional<Clock::time_point> sendBytes(Clock::time_point now, Notes &notes)
    {
        if (at_ == buffer_.size()) {
            buffer_.clear();
            at_ = 0;
            read();
            if (buffer_.empty()) {
                notes.add(summary(""));
                return std::nullopt;
            }
        }
        switch (net::QueueBytes(target().socket, target().id, std::string_view(buffer_).substr(at_))) {
        case net::Queued::full:
        case net::Queued::noMemory:
        case net::Queued::tooLong:
            waiting_ = true;
            return now + retryAfter;
        case net::Queued::gone:
            notes.add(summary(": the connection has ended"));
            return std::nullopt;
        case net::Queued::yes:
            break;
        }
        waiting_ = false;
        sent_ += buffer_.size() - at_;
        at_ = buffer_.size();
        return now;
    }

    std::unique_ptr<QFile> file_;
    const bool asLines_;
    const std::chrono::milliseconds pause_;
    const std::string path_;  // as the status log says it
    const std::uint64_t total_;
    std::atomic<std::uint64_t> done_{0};  // bytes read
    std::atomic<bool> waiting_{false};
    std::string buffer_;  // read, from at_ on not yet taken
    size_t at_ = 0;
    bool eof_ = false;
    bool skipping_ = false;      // in a line too long to send
    std::string line_;           // the line on its way
    bool lineTooLong_ = false;
    bool pending_ = false;       // line_ waits for room in the queue
    std::uint64_t tooLong_ = 0;  // lines left out
    std::atomic<std::uint64_t> sent_{0};  // bytes queued, as bytes
};

}  // namespace

std::shared_ptr<Run> MakeFileSend(RunId id, const FileSend &file, Target target, QString *error)
{
    auto opened = std::make_unique<QFile>(file.path);
    if (!opened->open(QIODevice::ReadOnly)) {
        if (error)
            *error = opened->errorString();
        return nullptr;
    }
    return std::make_shared<FileSendRun>(id, file, target, std::move(opened));
}

}  // namespace commands::internal
