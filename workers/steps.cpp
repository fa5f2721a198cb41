#include "steps.h"

#include <exception>

namespace workers {

const char *CurrentError() noexcept
{
    // Rethrown, the same exception stays alive until the caller's handler
    // ends, and with it the text.
    try {
        throw;
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace workers
