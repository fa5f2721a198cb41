/*
 * Starts pthreads with a chosen name and stack size. Both StartDetached and StackThread go through
 * create, which hands the new thread a heap-allocated Start that trampoline unpacks and frees.
 * StackThread then keeps one flag, joinable_, that says whether a join is still owed.
 */
#include "stackthread.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

namespace threads {

namespace {

struct Start {
    char name[16] = {};  // the most the system keeps, with its zero byte
    std::function<void()> run;
};

void *trampoline(void *arg)
{
    // Owned here from the first line on, so that the Start and what `run` captured are freed when
    // the thread's work ends.
    const std::unique_ptr<Start> start(static_cast<Start *>(arg));
    ::pthread_setname_np(::pthread_self(), start->name);
    start->run();
    return nullptr;
}

// Instrumented code takes several times the stack of the plain build.
#if defined(LINESERVER_SANITIZE_ADDRESS) || defined(LINESERVER_SANITIZE_THREAD)
constexpr size_t instrumented = 4;
#else
constexpr size_t instrumented = 1;
#endif

pthread_t create(const char *name, size_t stackBytes, std::function<void()> run, bool detached)
{
    auto start = std::make_unique<Start>();
    // Copies at most 15 bytes into a zeroed array, so a longer name is cut and still ends in a
    // zero byte.
    std::strncpy(start->name, name, sizeof start->name - 1);
    start->run = std::move(run);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, stackBytes * instrumented);
    ::pthread_attr_setguardsize(&attributes, size_t(::sysconf(_SC_PAGESIZE)));
    if (detached)
        ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    const int error = ::pthread_create(&thread, &attributes, &trampoline, start.get());
    ::pthread_attr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "thread error");
    // Until this point a throw frees the Start. The thread may already have freed it by now, so it
    // must not be read here.
    start.release();  // the thread's own now
    return thread;
}

}  // namespace

void StartDetached(const char *name, size_t stackBytes, std::function<void()> run)
{
    create(name, stackBytes, std::move(run), true);
}

StackThread::StackThread(const char *name, size_t stackBytes, std::function<void()> run)
    : thread_(create(name, stackBytes, std::move(run), false)), joinable_(true)
{
}

StackThread::~StackThread()
{
    if (joinable_)
        join();
}

// The source's flag is cleared so that only one of the two objects joins the thread.
StackThread::StackThread(StackThread &&other) noexcept
    : thread_(other.thread_), joinable_(std::exchange(other.joinable_, false))
{
}

StackThread &StackThread::operator=(StackThread &&other) noexcept
{
    if (this != &other) {
        if (joinable_)
            join();
        thread_ = other.thread_;
        joinable_ = std::exchange(other.joinable_, false);
    }
    return *this;
}

void StackThread::join()
{
    ::pthread_join(thread_, nullptr);
    // Without this the destructor would join the same thread a second time, which pthreads leaves
    // undefined.
    joinable_ = false;
}

}  // namespace threads
