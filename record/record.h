#pragma once
// Recording received lines to a file. While a Recorder lives, every line
// handed to Line() is appended to its file, one line each: the arrival time
// (ISO 8601, local, with milliseconds and the UTC offset), a space, the line
// as the log shows it, its bytes as they came, LF. A thread of the
// recorder's own writes, so that a slow disk holds up no connection.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace record {

class File;

// The time now, in ms since the epoch (CLOCK_REALTIME). Any thread.
std::int64_t NowMs();

// Hands a received line and its arrival time to the recorder, if one lives.
// Never waits for the file; with no recorder it costs one atomic load. Any thread.
void Line(std::int64_t arrivalMs, std::string_view shown);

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

    // Queues a line for the writer; drops it, and counts it, when the writer
    // is more than a bound behind. Any thread (the feed's).
    void add(std::int64_t arrivalMs, std::string_view shown);

    // Queued lines beyond which new ones are dropped, in bytes.
    static constexpr size_t maxQueuedBytes = 8u << 20;

private:
    struct Entry {
        std::int64_t arrivalMs;
        std::string shown;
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
    size_t queuedBytes_ = 0;
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace record
