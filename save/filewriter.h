#pragma once
// Writes a file on a thread of its own, from chunks of bytes handed to it:
// into a temporary file in the same folder (QSaveFile), renamed to its name
// only once every byte is written, so that a failure or a cancel leaves no
// part of a file under that name. Hand over from one thread (the window's);
// the writer's thread is its own, and touches no Qt object of the window's:
// its end is asked for (outcome()), not sent.

#include "stackthread.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

class FileWriter final {
public:
    explicit FileWriter(const QString &path);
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

    // How the writing ended: the file in place (ok), or given up (why, or
    // empty when cancelled); nothing while it goes on.
    struct Outcome {
        bool ok = false;
        QString error;
    };
    std::optional<Outcome> outcome() const;

    static constexpr size_t chunkBytes = 1 << 20;
    static constexpr size_t maxWaiting = 8;

private:
    void run(QString path);
    void end(bool ok, const QString &error);

    std::optional<Outcome> outcome_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> chunks_;
    bool finishing_ = false;
    bool cancelled_ = false;
    threads::StackThread thread_;  // last: starts once the rest is made
};
