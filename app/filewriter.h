#pragma once
// Writes a file on a thread of its own, from chunks of bytes handed to it:
// into a temporary file in the same folder (QSaveFile), renamed to its name
// only once every byte is written, so that a failure or a cancel leaves no
// part of a file under that name. Hand over from one thread (the window's);
// the writer's thread is its own.

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class FileWriter final {
public:
    // `ended` is called once, on the writer's thread, when the file is in
    // place (empty error) or given up (why, or empty when cancelled).
    FileWriter(const QString &path, std::function<void(bool ok, const QString &error)> ended);
    // Cancels what is not finished, and waits for the thread.
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // Whether another chunk may be handed over now: a few wait at most, so
    // the bytes in memory stay bounded however fast they come.
    bool hasRoom() const;
    void write(std::string chunk);
    // No more chunks: the file is put in place once they are written.
    void finish();
    // Drops everything: no file appears under the name.
    void cancel();

    static constexpr size_t chunkBytes = 1 << 20;
    static constexpr size_t maxWaiting = 8;

private:
    void run(QString path);

    std::function<void(bool, const QString &)> ended_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> chunks_;
    bool finishing_ = false;
    bool cancelled_ = false;
    std::thread thread_;  // last: starts once the rest is made
};
