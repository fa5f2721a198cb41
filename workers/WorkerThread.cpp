#include "WorkerThread.h"

#include <cxxabi.h>
#include <pthread.h>

#include <system_error>

namespace {

// Thousands of connections each get a thread; none needs more stack than
// this, and a smaller reservation keeps the address space of such a crowd
// modest.
constexpr size_t stackSize = 256 * 1024;

}  // namespace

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
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, &WorkerThread::run, this);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "thread error");
}
