#include "WorkerThread.h"

#include "stackthread.h"

#include <cxxabi.h>

void *WorkerThread::run(void *self)
{
    const std::unique_ptr<WorkerThread> thread(static_cast<WorkerThread *>(self));
    // What escapes Execute() ends this thread alone, not the process with
    // every other connection in it.
    try {
        thread->Execute();
    } catch (const abi::__forced_unwind &) {
        throw;  // a thread being cancelled must unwind to its end
    } catch (...) {
    }
    return nullptr;
}

void WorkerThread::launch()
{
    // Thousands of connections each get a thread: each stack is reserved
    // whole, so a crowd's address space is that many of them.
    threads::StartDetached(Name(), threads::smallStack, [this] { run(this); });
}
