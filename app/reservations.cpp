#include "reservations.h"

#include <QThreadPool>

#include <malloc.h>

void BoundArenas()
{
    // The C library gives each thread that meets another in malloc an arena
    // of its own, up to eight a core, each with 64 MiB reserved: a crowd of
    // connections on 15 cores reserved 7.5 GB. Four arenas carry the floods
    // of the benchmark as fast as one to eight did, and reserve at most
    // 192 MiB beside the main heap.
    ::mallopt(M_ARENA_MAX, 4);
}

void BoundPoolStacks()
{
    // The raster painter fills with the pool's threads, one a core, each
    // with the default stack of 8 MiB; they were seen to touch 16 KiB.
    QThreadPool::globalInstance()->setStackSize(256 << 10);
}
