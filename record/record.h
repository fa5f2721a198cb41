#pragma once
// Recording received lines to a file. While a Recorder lives, every line
// handed to Line() is appended to its file, one line each: the arrival time
// (ISO 8601, local, with milliseconds and the UTC offset), a space, the line
// as the log shows it, its bytes as they came, LF. A thread of the
// recorder's own writes, so that a slow disk holds up no connection.

#include "stackthread.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace record {

class File;

// The time now, in ms since the epoch (CLOCK_REALTIME). Any thread.
std::int64_t NowMs();

// A received line and when it came (ms since the epoch).
struct Received {
    std::int64_t arrivalMs;
    std::string_view shown;
};

// Whether a recorder lives: one atomic load. Any thread.
bool Recording();
// Hands received lines to the recorder, if one lives, all at once. Never
// waits for the file. Any thread.
void Lines(std::span<const Received> lines);
inline void Line(std::int64_t arrivalMs, std::string_view shown)
{
    const Received line{arrivalMs, shown};
    Lines({&line, 1});
}

// What a recorder has to tell the operator, from its writer's thread: lines
// it dropped, or the error that stopped it (`stopped`). It must not wait for
// the window's thread, which may be waiting for the writer to end.
using Say = std::function<void(const std::string &text, bool stopped)>;

// "" when `path` can be opened for recording, else "<path>: <reason>". The
// file is created if need be, as a recording would.
std::string CheckRecordable(const std::string &path);

class Recorder {
public:
    // Opens `path` (O_APPEND|O_CREAT, 0644) and takes Line()'s lines from now
    // on; only one recorder may live at a time. Null, with `error` set
    // ("<path>: <reason>"), when the file cannot be opened.
    static std::unique_ptr<Recorder> Start(const std::string &path, Say say, std::string &error);
    // Writes what is queued, then closes the file. Blocks until the writer
    // has ended.
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Queues lines for the writer; drops those, and counts them, that would
    // put it more than a bound behind. Any thread (the feed's).
    void add(std::span<const Received> lines);

    // Queued lines beyond which new ones are dropped, in bytes.
    static constexpr size_t maxQueuedBytes = 8u << 20;

private:
    // A queued line: its bytes are in the queue's text, one after another.
    struct Entry {
        std::int64_t arrivalMs;
        size_t length;
    };
    Recorder(std::unique_ptr<File> file, std::string path, Say say);
    void run();
    void fail(int error);

    std::unique_ptr<File> file_;
    const std::string path_;
    const Say say_;
    std::mutex mutex_;  // guards what follows, up to the thread
    std::condition_variable wake_;
    std::vector<Entry> queued_;
    std::string queuedText_;  // its size: the bytes queued
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
    threads::StackThread writer_;
};

}  // namespace record
