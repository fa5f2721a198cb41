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
#include <memory>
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
