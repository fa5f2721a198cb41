#pragma once
// This process's own threads, descriptor numbers and limits, as the tests
// arrange and inspect them.

#include "fd.h"

#include <sys/resource.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace support {

// Every thread of the process takes its memory from the main heap, none
// from a heap of its own, which would need new address space of its own
// (where the system places it varies from run to run).
void OneHeapForAllThreads();

// Whether a thread of this process waits in accept(2) on `listenSocket`.
bool waitsInAccept(int listenSocket);

// Takes every free descriptor number below `n` with a copy of /dev/null, so
// that the next descriptor this process makes gets the lowest free number
// from `n` on. The numbers are free again when the result goes.
std::vector<Fd> holdFreeNumbersBelow(int n);

// While it lives, the process has no room for another thread's stack: the
// address-space limit is set just above what is in use. Memory for other
// things comes from the heap, which is grown first and kept. Works only
// while no thread has ended: the C library keeps the stacks of ended
// threads for new ones; and only for threads that take their memory from
// that heap: call OneHeapForAllThreads() before the first thread starts.
class NoRoomForThreads {
public:
    NoRoomForThreads();
    ~NoRoomForThreads();
    NoRoomForThreads(const NoRoomForThreads &) = delete;
    NoRoomForThreads &operator=(const NoRoomForThreads &) = delete;
    bool set() const { return set_; }

private:
    rlimit saved_{};
    bool set_ = false;
};

// How a child run of this program ended: its wait status (waitpid(2)), or
// -1 when it could not be started or did not end in time (it is killed
// then); and all it wrote to its standard error.
struct ChildEnd {
    int status = -1;
    std::string errors;
};

// This program run again with `arguments`, to its end or for `ms` at the
// most. Forked and executed rather than started by QProcess: clang 14's
// ThreadSanitizer runtime fails on the clone() that QProcess makes.
ChildEnd RunSelf(std::initializer_list<const char *> arguments, int ms);

}  // namespace support
