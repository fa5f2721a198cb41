// The recorder: a bounded queue that connection threads fill, and the thread
// that empties it into the file.

#include "feed.h"
#include "file.h"
#include "record.h"
#include "timestamp.h"
#include "wake.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace record {

namespace {

using Clock = std::chrono::steady_clock;
// A crash loses at most what came in the last of these.
constexpr auto writeEvery = std::chrono::milliseconds(250);
// Rounds of the writer come at least four times a second when it is not held up; this spaces the
// file checks among them.
constexpr auto checkEvery = std::chrono::seconds(1);
// A flood wakes the writer before its time, once this much is queued.
constexpr size_t wakeAtBytes = 256u << 10;

// A count, not a flag: a recorder compares it with the value it last acted on, so several requests
// between two rounds make one reopening.
std::atomic<unsigned> reopenAsked{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "AskReopen() is called from a signal handler");

std::string describe(const std::string &path, int error)
{
    return path + ": " + std::strerror(error);
}

size_t countLines(std::string_view bytes)
{
    return size_t(std::count(bytes.begin(), bytes.end(), '\n'));
}

}  // namespace

// Pipes and devices are judged by access(2) alone. A directory goes on to the open below, which
// fails and gives the reason.
std::string CheckRecordable(const std::string &path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        return ::access(path.c_str(), W_OK) == 0 ? std::string() : describe(path, errno);
    const File file(path);
    if (!file.valid())
        return path + ": " + file.reason();
    if (file.created())
        ::unlink(path.c_str());
    return {};
}

void AskReopen()
{
    reopenAsked.fetch_add(1, std::memory_order_relaxed);
}

// The wake descriptor is checked before the thread is made, and the recorder is attached only once
// both exist. On failure the recorder's destructor finds no joinable thread and closes the file.
std::unique_ptr<Recorder> Recorder::Start(const std::string &path, Say say, std::string &error)
{
    auto file = std::make_unique<File>(path);
    if (!file->valid()) {
        error = path + ": " + file->reason();
        return nullptr;
    }
    std::unique_ptr<Recorder> recorder(new Recorder(std::move(file), path, std::move(say)));
    int failed = recorder->stopWake_->error();
    if (!failed) {
        try {
            recorder->writer_ = threads::StackThread("recorder", threads::smallStack, [r = recorder.get()] { r->run(); });
        } catch (const std::system_error &e) {
            failed = e.code().value();
        }
    }
    if (failed) {
        // Left behind, an empty file would say that a recording had run.
        if (recorder->file_->created())
            ::unlink(path.c_str());
        error = describe(path, failed);
        return nullptr;
    }
    internal::Attach(recorder.get());
    return recorder;
}

// Starting from the present count keeps requests made before this recorder lived from reopening
// its file.
Recorder::Recorder(std::unique_ptr<File> file, std::string path, Say say)
    : file_(std::move(file)), path_(std::move(path)), say_(std::move(say)),
      stopWake_(std::make_unique<internal::Wake>()), reopenSeen_(reopenAsked.load(std::memory_order_relaxed))
{
}

// The writer may be waiting in either of two places: on the condition variable for lines, or in
// File::write for a pipe's room. Hence both wakes. stopping_ is set before the descriptor is
// raised, so that a writer woken from the pipe finds it set when it asks waitMs() again.
Recorder::~Recorder()
{
    internal::Detach(this);
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    stopWake_->raise();
    if (writer_.joinable())
        writer_.join();
}

void Recorder::add(std::span<const Received> lines)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        const size_t before = queuedText_.size();
        for (const Received &line : lines) {
            // Only the lines' own bytes count towards the bound. With 8388600 queued, a line of 10
            // bytes is dropped, yet one of 8 after it still fits exactly.
            if (queuedText_.size() + line.shown.size() > maxQueuedBytes) {
                ++dropped_;
                continue;
            }
            try {
                queued_.push_back({line.arrivalMs, line.shown.size()});
            } catch (const std::bad_alloc &) {
                ++dropped_;
                continue;
            }
            try {
                queuedText_ += line.shown;
            } catch (const std::bad_alloc &) {
                // The failed append left the text as it was, so its entry must go too: run() finds
                // each line's bytes by adding up the lengths before it.
                queued_.pop_back();
                ++dropped_;
            }
        }
        // Only the batch that crosses the threshold notifies: from 262000 to 262200 bytes it does,
        // from 262200 on it does not, until the writer has emptied the queue.
        wake = before < wakeAtBytes && queuedText_.size() >= wakeAtBytes;
    }
    if (wake)
        wake_.notify_one();
}

void Recorder::run()
{
    internal::Stamp stamp;
    std::vector<Entry> taken;
    std::string takenText, buffer;
    // Lines dropped since the writer fell behind, said once it has caught up.
    std::uint64_t behind = 0;
    // Lines a pipe did not take before the stop's grace was over.
    size_t unwritten = 0;
    auto nextCheck = Clock::now() + checkEvery;
    for (bool last = false; !last;) {
        std::uint64_t dropped = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, writeEvery, [this] { return stopping_ || queuedText_.size() >= wakeAtBytes; });
            // Swapping keeps the lock short, with formatting and writing done outside it, and
            // hands the emptied buffers back with their capacity for reuse.
            taken.swap(queued_);
            takenText.swap(queuedText_);
            dropped = std::exchange(dropped_, 0);
            // Read under the same lock as the swap, so the round that sees the stop still writes
            // everything taken with it.
            last = stopping_;
        }
        size_t at = 0;
        for (const Entry &entry : taken) {
            stamp.append(entry.arrivalMs, buffer);
            buffer += ' ';
            buffer.append(takenText, at, entry.length);
            buffer += '\n';
            at += entry.length;
        }
        taken.clear();
        takenText.clear();
        size_t written = 0;
        const int error = file_->write(buffer, written, stopWake_->fd(), [this] { return waitMs(); });
        // Time runs out only after a stop, since waitMs() sets no limit before. `written` ends at
        // a whole line, so the LFs after it count the lines lost.
        if (error == EAGAIN) {
            unwritten += countLines(std::string_view(buffer).substr(written));
        } else if (error) {
            fail(error);
            return;
        }
        buffer.clear();
        behind += dropped;
        // Rounds that drop 40, 25 and then 0 lines give one message, of 65. The last round reports
        // at once, as no quieter one will follow.
        if ((dropped == 0 || last) && behind > 0) {
            say_("recording fell behind: " + std::to_string(behind) + " lines not recorded", false);
            behind = 0;
        }
        if (last && unwritten > 0)
            say_("recording stopped: " + path_ + ": " + std::to_string(unwritten) +
                     " lines not written: the pipe's reader took no more", true);
        // Comes after the write, so lines taken before the request was seen are in the old file.
        if (const unsigned asked = reopenAsked.load(std::memory_order_relaxed); !last && asked != reopenSeen_) {
            reopenSeen_ = asked;
            reopen();
        }
        if (Clock::now() >= nextCheck) {
            if (!check())
                return;
            nextCheck = Clock::now() + checkEvery;
        }
    }
}

// Called on the writer's thread from within File::write. The deadline is fixed at the first call
// after the stop, so the grace covers all later waits together: 100.2 ms on, 149.8 remain and 150
// is returned. Rounding up keeps a remaining fraction from becoming 0, which would end the wait
// early.
int Recorder::waitMs()
{
    {
        const std::lock_guard lock(mutex_);
        if (!stopping_)
            return -1;
    }
    const auto now = Clock::now();
    if (!giveUpAt_)
        giveUpAt_ = now + std::chrono::milliseconds(stopGraceMs);
    return int(std::chrono::ceil<std::chrono::milliseconds>(std::max(*giveUpAt_ - now, Clock::duration::zero())).count());
}

// The new file is opened before the old one is let go, so a failed open leaves the recording
// running where it was. Success also lets a later rename be said again.
void Recorder::reopen()
{
    auto again = std::make_unique<File>(path_);
    if (!again->valid()) {
        say_("recording not reopened: " + path_ + ": " + again->reason() + "; lines still go to the file it was", false);
        return;
    }
    file_ = std::move(again);
    renameSaid_ = false;
    say_("recording to " + path_ + " (reopened on SIGHUP)", false);
}

// A missing file ends the recording; a renamed one does not, and is said once until a reopening
// succeeds.
bool Recorder::check()
{
    if (const int error = file_->checkPresent()) {
        fail(error);
        return false;
    }
    // Log rotation renames first and asks for the reopening after; a rename
    // nothing follows would leave the lines where nobody looks for them.
    if (!renameSaid_ && !file_->isAt(path_)) {
        renameSaid_ = true;
        say_("recording: " + path_ + " was renamed or replaced; lines still go to the file it was, until SIGHUP "
             "reopens it", false);
    }
    return true;
}

// Runs on the writer's thread, and run() returns straight after it: lines still queued are not
// written. The thread is joined later, by the destructor.
void Recorder::fail(int error)
{
    internal::Detach(this);
    say_("recording stopped: " + describe(path_, error), true);
}

}  // namespace record
