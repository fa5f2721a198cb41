#pragma once
// Steps of a worker's life that must not end it in silence: what one step
// throws is caught, so that the steps after it (the status line that says
// why, the closing of a socket) still run.

#include <cxxabi.h>

namespace workers {

// What the exception being handled says: the what() of a std::exception,
// else "unknown error". Call it only inside a catch handler; the text lives
// as long as that handler.
const char *CurrentError() noexcept;

// Runs `step`; whatever it throws ends that step alone. A thread being
// cancelled still unwinds to its end.
template <class Step>
void Attempt(Step step)
{
    try {
        step();
    } catch (const abi::__forced_unwind &) {
        throw;
    } catch (...) {
    }
}

}  // namespace workers
