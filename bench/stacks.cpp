/*
 * Measures stack use from /proc/self, with no help from the threads measured. The process's
 * mappings are read once, then each thread waiting in a system call is looked up among them by its
 * stack pointer. The mapping found gives its resident size as the use and its span as the size.
 * Results are merged under the thread's name and printed as two figures a name.
 */
#include "stacks.h"

#include "common.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace bench {

namespace {

struct Mapping {
    unsigned long start = 0, end = 0;
    long rssKiB = 0;
};

std::vector<Mapping> mappings()
{
    std::vector<Mapping> out;
    std::istringstream smaps(readFile("/proc/self/smaps"));
    std::string line;
    while (std::getline(smaps, line)) {
        unsigned long start = 0, end = 0;
        // A mapping's first line begins "START-END "; no field line does.
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2)
            out.push_back({start, end, 0});
        else if (!out.empty() && line.rfind("Rss:", 0) == 0)
            out.back().rssKiB = std::atol(line.c_str() + 4);
    }
    return out;
}

// The stack pointer of a thread waiting in a system call: the last but one
// field of its syscall file ("running" for one that is not).
unsigned long stackPointer(const std::string &task)
{
    std::istringstream fields(readFile("/proc/self/task/" + task + "/syscall"));
    std::vector<std::string> all;
    for (std::string f; fields >> f;)
        all.push_back(f);
    // A thread blocked outside a system call has three fields (-1, stack pointer, program
    // counter), so fewer cannot hold a stack pointer. The 0 makes stackUse() skip the thread.
    if (all.size() < 3 || all[0] == "running")
        return 0;
    return std::strtoul(all[all.size() - 2].c_str(), nullptr, 16);
}

}  // namespace

std::vector<StackUse> stackUse()
{
    const std::vector<Mapping> maps = mappings();
    std::map<std::string, StackUse> byName;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string id = task.toStdString();
        const unsigned long sp = stackPointer(id);
        if (sp == 0)
            continue;
        const auto m = std::find_if(maps.begin(), maps.end(), [sp](const Mapping &k) { return k.start <= sp && sp < k.end; });
        if (m == maps.end())
            continue;
        const std::string name = firstLine(readFile("/proc/self/task/" + id + "/comm"));
        StackUse &u = byName[name];
        u.name = name;
        ++u.threads;
        // The two maxima are taken separately, so they may come from different threads of one
        // name. For the size, a mapping of 0x800000 bytes shifted right by 10 gives 8192 KiB.
        u.usedKiB = std::max(u.usedKiB, m->rssKiB);
        u.sizeKiB = std::max(u.sizeKiB, long((m->end - m->start) >> 10));
    }
    std::vector<StackUse> out;
    for (auto &[name, u] : byName)
        out.push_back(u);
    return out;
}

void printStackUse()
{
    for (const StackUse &u : stackUse()) {
        std::string key = u.name;
        std::replace(key.begin(), key.end(), ' ', '_');
        printResult("stack_" + key + "_used_kib", double(u.usedKiB));
        printResult("stack_" + key + "_size_kib", double(u.sizeKiB));
    }
}

}  // namespace bench
