#pragma once
// The thread objects of the server: each runs its Execute() on a thread of
// its own, begun only once the object is fully constructed (a thread started
// from a base constructor could call Execute() on a half-built object).
// Threads are never joined: they run until their work ends, or end with the
// process. Each object belongs to its running thread, which frees it when
// Execute() returns: a server that serves thousands of clients over days
// does not keep one dead object for each of them.

#include <memory>
#include <utility>

class WorkerThread {
public:
    virtual ~WorkerThread() = default;
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Constructs a T and starts its Execute() on a new thread, which owns the
    // object from then on. Throws std::system_error when no thread can be
    // made; the object is then freed again.
    template <class T, class... Args>
    static void Start(Args &&...args)
    {
        auto thread = std::make_unique<T>(std::forward<Args>(args)...);
        thread->launch();
        thread.release();  // owned by its running thread, which may have freed it already
    }

protected:
    WorkerThread() = default;
    virtual void Execute() = 0;
    // What the system calls the thread (top -H shows it).
    virtual const char *Name() const { return "worker"; }

private:
    void launch();
    static void *run(void *self);
};
