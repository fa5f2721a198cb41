#pragma once
// The window's thread as a runner of operations: any thread hands it a
// function and waits until the function has run there. It knows nothing of
// widgets; the display targets are built on it. The window's thread takes
// the operations waiting at one moment all together and runs them in
// order: a round.
//
// Whatever the window's thread runs keeps to the window-thread rule
// (display.h), or a caller waits here for ever.

#include <QtGlobal>

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <semaphore>
#include <type_traits>

namespace display {

// A function to run, held by reference, not copied: it stays on its
// caller's stack while the caller waits, so handing it over takes no memory.
class OperationRef {
public:
    template <class F>
        requires std::invocable<F &> && (!std::same_as<std::remove_cvref_t<F>, OperationRef>)
    OperationRef(F &&f)  // implicit, so that a lambda can be passed as it is
        : object_(const_cast<void *>(static_cast<const void *>(std::addressof(f)))),
          call_([](void *o) { (*static_cast<std::remove_reference_t<F> *>(o))(); })
    {
    }
    void operator()() const { call_(object_); }
    friend bool operator==(const OperationRef &, const OperationRef &) = default;

private:
    void *object_;
    void (*call_)(void *);
};

namespace internal {

// One operation handed over. The window's thread runs it, notes what it
// threw, then releases the caller and touches it no more.
struct Handed {
    explicit Handed(OperationRef o) : op(o) {}
    OperationRef op;
    bool ran = false;
    std::exception_ptr failure;
    std::binary_semaphore done{0};
};

}  // namespace internal

// An operation handed to the window's thread without waiting for it: the
// caller goes on with its own work and waits later, so that its work and
// the window's overlap. The operation, and all it reads, must live until
// the wait; so does this. Its thread's alone.
class Pending {
public:
    Pending() = default;
    // Waits for what is still handed over: the window's thread must not run
    // an operation whose caller has gone.
    ~Pending();
    Pending(const Pending &) = delete;
    Pending &operator=(const Pending &) = delete;

    // Hands `op` over, queued after every operation this thread handed
    // before (waited for or not). Called on the window's thread, it runs at
    // once. Returns false, with nothing handed, once closing has begun or
    // before any attach. The one handed before must have been waited for.
    bool hand(OperationRef op);
    // Blocks until the operation handed has run, or been dropped by the
    // closing; throws what it threw. Returns whether it ran; false with
    // nothing handed.
    bool wait();
    bool handed() const { return handed_.has_value(); }

private:
    std::optional<internal::Handed> handed_;
    bool counted_ = false;  // among the waiting callers
};

// The calling thread becomes the window's thread, and operations run again
// if closing had begun. The first call makes the bell that callers ring and
// watches it on this thread's event loop (so the application object must
// exist). Call it from the thread that runs the window.
void AttachWindowThread();

// Runs `op` on the window's thread and blocks until it has run; called on
// the window's thread, it runs at once. What `op` throws is thrown here.
// One thread's operations run in the order it hands them over. Returns
// false without running `op` once closing has begun, or before any attach.
// Any thread.
bool RunOnWindowThread(OperationRef op);

// Runs `finish` once the current round's operations have run, before the
// callers of the operations that asked for it are released; what it throws
// is thrown to each of them. Asked for again in the same round, it runs
// once. Asked for outside a round (by an operation that runs at once on the
// window's thread), it runs now. Lets a target gather a round's work into
// one step; `finish` must live until it has run. Window's thread.
void AtRoundEnd(OperationRef finish);

// From now on operations are dropped, and every caller still waiting for
// one is released without it. Call on the window's thread.
void CloseWindowThread();

// Whether the calling thread is the window's thread: the one that attached
// last, or before any attach the one the application object was made on
// (with none, any thread). Any thread. It takes no lock: a check of it
// must not give ThreadSanitizer an order between threads that the program
// itself does not make.
bool OnWindowThread();

// Ends the program, naming `function`, which was called off the window's
// thread. For LINESERVER_ASSERT_WINDOW_THREAD.
[[noreturn]] void CalledOffWindowThread(const char *function);

}  // namespace display

// Stands first in a function for the window's thread alone. Where
// LINESERVER_THREAD_CHECKS is defined (Debug and sanitizer builds), a call
// from any other thread ends the program there, naming the function, as
// Q_ASSERT would; elsewhere it costs nothing.
#ifdef LINESERVER_THREAD_CHECKS
#define LINESERVER_ASSERT_WINDOW_THREAD() \
    (display::OnWindowThread() ? void() : display::CalledOffWindowThread(Q_FUNC_INFO))
#else
#define LINESERVER_ASSERT_WINDOW_THREAD() void()
#endif
