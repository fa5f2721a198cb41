#pragma once
// How much of its stack each of this process's threads has used: the pages
// of its stack's mapping that have been touched (resident), found through
// the stack pointer of the system call it waits in. The C library hands the
// stack of an ended thread to a later one, so a figure is the most that any
// thread on that stack has used: the high-water mark of its kind.

#include <string>
#include <vector>

namespace bench {

struct StackUse {
    std::string name;  // the threads' name (/proc/self/task/TID/comm)
    int threads = 0;   // of that name, waiting in a system call now
    long usedKiB = 0;  // the most any of their stacks has been touched
    long sizeKiB = 0;  // the largest of their stacks' mappings
};

// Of every thread waiting in a system call now, by name.
std::vector<StackUse> stackUse();

// Prints "result stack_NAME_used_kib" and "..._size_kib" for each name
// (spaces as underscores).
void printStackUse();

}  // namespace bench
