#pragma once
// Recording received lines to a file. While a Recorder lives, every line
// handed to Line() is appended to its file, one line each: the arrival time
// (ISO 8601, local, with milliseconds and the UTC offset), a space, the line
// as the log shows it, its bytes as they came, LF. A thread of the
// recorder's own writes, so that a slow disk holds up no connection.

#include "stackthread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace record {

class File;
namespace internal {
class Wake;
}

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
// it dropped, or the error that stopped it (`stopped`). The window's thread
// waits for the writer to end: by the window-thread rule (display.h), this
// never calls the display.
using Say = std::function<void(const std::string &text, bool stopped)>;

// "" when `path` can be opened for recording, else "<path>: <reason>". A
// file made to find out is removed again: the recording makes it once it
// starts. A pipe (or another file that is not a plain one) is not opened:
// its reader would take the close for the end of what it reads.
std::string CheckRecordable(const std::string &path);

// Asks the recorder, if one lives, to open its file anew at its name, as
// log rotation expects of SIGHUP: within a quarter of a second, once what
// it holds has gone to the file it had. Safe in a signal handler: one
// lock-free atomic operation.
void AskReopen();

class Recorder {
public:
    // Opens `path` (O_APPEND|O_CREAT, 0644; a pipe only if it has a reader,
    // and never waiting for one) and takes Line()'s lines from now on; only
    // one recorder may live at a time. Null, with `error` set ("<path>:
    // <reason>"), when it cannot start; a file it made for it is removed.
    // Says when `path` is renamed, and when AskReopen() reopens it.
    static std::unique_ptr<Recorder> Start(const std::string &path, Say say, std::string &error);
    // Writes what is queued, then closes the file. Blocks until the writer
    // has ended: waits for a pipe's reader to take what is queued no longer
    // than `stopGrace`, and says what it drops then.
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Queues lines for the writer; drops those, and counts them, that would
    // put it more than a bound behind. Any thread (the feed's).
    void add(std::span<const Received> lines);

    // Queued lines beyond which new ones are dropped, in bytes.
    static constexpr size_t maxQueuedBytes = 8u << 20;
    static constexpr int stopGraceMs = 250;

private:
    // A queued line: its bytes are in the queue's text, one after another.
    struct Entry {
        std::int64_t arrivalMs;
        size_t length;
    };
    Recorder(std::unique_ptr<File> file, std::string path, Say say);
    void run();
    void fail(int error);
    // How long a write may wait for a pipe's room now (File::write).
    int waitMs();
    void reopen();
    // Whether the file is still there to be written; says a rename once.
    bool check();

    std::unique_ptr<File> file_;
    const std::string path_;
    const Say say_;
    std::unique_ptr<internal::Wake> stopWake_;  // raised once stopping_ is set
    // The writer's own, from here to the mutex.
    std::optional<std::chrono::steady_clock::time_point> giveUpAt_;  // once stopping
    unsigned reopenSeen_;  // the AskReopen() count last acted on
    bool renameSaid_ = false;
    std::mutex mutex_;  // guards what follows, up to the thread
    std::condition_variable wake_;
    std::vector<Entry> queued_;
    std::string queuedText_;  // its size: the bytes queued
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
    threads::StackThread writer_;
};

}  // namespace record
