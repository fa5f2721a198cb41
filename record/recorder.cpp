// The recorder: a bounded queue that connection threads fill, and the thread
// that empties it into the file.

#include "feed.h"
#include "file.h"
#include "record.h"
#include "timestamp.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <utility>

namespace record {

namespace {

using Clock = std::chrono::steady_clock;
// A crash loses at most what came in the last of these.
constexpr auto writeEvery = std::chrono::milliseconds(250);
constexpr auto checkEvery = std::chrono::seconds(1);
// A flood wakes the writer before its time, once this much is queued.
constexpr size_t wakeAtBytes = 256u << 10;

std::string describe(const std::string &path, int error)
{
    return path + ": " + std::strerror(error);
}

}  // namespace

std::string CheckRecordable(const std::string &path)
{
    const File file(path);
    return file.valid() ? std::string() : describe(path, file.error());
}

std::unique_ptr<Recorder> Recorder::Start(const std::string &path, Say say, std::string &error)
{
    // A file that reaches the size limit must end the recording, not the
    // program: ignored, the signal leaves a failed write, which is said.
    std::signal(SIGXFSZ, SIG_IGN);
    auto file = std::make_unique<File>(path);
    if (!file->valid()) {
        error = describe(path, file->error());
        return nullptr;
    }
    std::unique_ptr<Recorder> recorder(new Recorder(std::move(file), path, std::move(say)));
    internal::Attach(recorder.get());
    return recorder;
}

Recorder::Recorder(std::unique_ptr<File> file, std::string path, Say say)
    : file_(std::move(file)), path_(std::move(path)), say_(std::move(say))
{
    writer_ = threads::StackThread("recorder", threads::smallStack, [this] { run(); });
}

Recorder::~Recorder()
{
    internal::Detach(this);
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void Recorder::add(std::span<const Received> lines)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        const size_t before = queuedText_.size();
        for (const Received &line : lines) {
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
                queued_.pop_back();
                ++dropped_;
            }
        }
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
    auto nextCheck = Clock::now() + checkEvery;
    for (bool last = false; !last;) {
        std::uint64_t dropped = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, writeEvery, [this] { return stopping_ || queuedText_.size() >= wakeAtBytes; });
            taken.swap(queued_);
            takenText.swap(queuedText_);
            dropped = std::exchange(dropped_, 0);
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
        if (const int error = file_->writeAll(buffer)) {
            fail(error);
            return;
        }
        buffer.clear();
        behind += dropped;
        if ((dropped == 0 || last) && behind > 0) {
            say_("recording fell behind: " + std::to_string(behind) + " lines not recorded", false);
            behind = 0;
        }
        if (Clock::now() >= nextCheck) {
            if (const int error = file_->checkPresent()) {
                fail(error);
                return;
            }
            nextCheck = Clock::now() + checkEvery;
        }
    }
}

void Recorder::fail(int error)
{
    internal::Detach(this);
    say_("recording stopped: " + describe(path_, error), true);
}

}  // namespace record
