#pragma once
// Threads with a stack of the size they are given. The C++ library's take
// the process's default (8 MiB as a rule), reserved whole for each: a
// program of many small threads cannot afford that under an address-space
// limit. Each stack has a guard page below it, so that running past it
// faults at once rather than writing into its neighbour; each thread has
// the name given, which the system shows (/proc/PID/task/TID/comm, top -H).
// What a thread runs must not throw: what escapes ends the program, as it
// does from a std::thread. Sizes are for the plain build: a sanitizer's
// build gives each four times as much.

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace threads {

// The sizes, each over three times the most its threads were seen to touch
// (the pages of their stacks made resident, the thread's own descriptor and
// thread-local storage included) over every test suite and the benchmark:
// - the server's own threads (connections, listeners, the sender, the
//   notices, delayed replies, the recorder, the file writer): 12 to 20 KiB;
constexpr size_t smallStack = size_t(64) << 10;
// - a peer's name looked up by the system's name service: 20 KiB through
//   files and DNS; other modules may take more.
constexpr size_t lookupStack = size_t(128) << 10;

// Starts `run` on a thread of its own that nobody waits for. Throws
// std::system_error when no thread can be made (`run` is then dropped).
void StartDetached(const char *name, size_t stackBytes, std::function<void()> run);

// A thread that its owner waits for: the destructor joins it.
class StackThread final {
public:
    StackThread() = default;
    // Starts `run`; throws std::system_error when no thread can be made.
    StackThread(const char *name, size_t stackBytes, std::function<void()> run);
    ~StackThread();
    StackThread(StackThread &&other) noexcept;
    StackThread &operator=(StackThread &&other) noexcept;  // joins the one it replaces

    bool joinable() const { return joinable_; }
    // Waits for the thread to end. Not from the thread itself.
    void join();

private:
    pthread_t thread_{};
    bool joinable_ = false;
};

}  // namespace threads
