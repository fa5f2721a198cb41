#include "filewriter.h"

#include <QSaveFile>

FileWriter::FileWriter(const QString &path) : thread_("file writer", threads::smallStack, [this, path] { run(path); })
{
}

FileWriter::~FileWriter()
{
    cancel();
    thread_.join();
}

bool FileWriter::hasRoom() const
{
    std::lock_guard lock(mutex_);
    return chunks_.size() < maxWaiting;
}

void FileWriter::write(std::string chunk)
{
    {
        std::lock_guard lock(mutex_);
        chunks_.push_back(std::move(chunk));
    }
    wake_.notify_one();
}

void FileWriter::finish()
{
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
}

void FileWriter::cancel()
{
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        chunks_.clear();
    }
    wake_.notify_one();
}

std::optional<FileWriter::Outcome> FileWriter::outcome() const
{
    std::lock_guard lock(mutex_);
    return outcome_;
}

void FileWriter::end(bool ok, const QString &error)
{
    std::lock_guard lock(mutex_);
    outcome_ = Outcome{ok, cancelled_ ? QString() : error};
}

void FileWriter::run(QString path)
{
    // Made and ended on this thread: the file object is this thread's alone.
    QSaveFile file(path);
    // Unbuffered: a buffered last write that the disk takes only in part
    // fails in commit(), which QSaveFile then reports as done, and the
    // file stands cut short under its name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return end(false, file.errorString());
    for (;;) {
        std::string chunk;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return cancelled_ || finishing_ || !chunks_.empty(); });
            if (cancelled_)
                break;
            if (chunks_.empty()) {
                lock.unlock();
                if (file.commit())
                    return end(true, {});
                return end(false, file.errorString());
            }
            chunk = std::move(chunks_.front());
            chunks_.pop_front();
        }
        // A full disk first takes part of a write and says nothing; the
        // write of the rest fails and says why (ENOSPC, EFBIG).
        for (qint64 done = 0; done < qint64(chunk.size());) {
            const qint64 n = file.write(chunk.data() + done, qint64(chunk.size()) - done);
            if (n <= 0) {
                const QString why = file.errorString();
                file.cancelWriting();
                return end(false, why);
            }
            done += n;
        }
    }
    file.cancelWriting();
    end(false, {});
}
