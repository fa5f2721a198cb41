/*
 * Asks a condition repeatedly until it holds or the time is up, either sleeping between looks or
 * from a timer inside a nested event loop.
 */
#include "waitfor.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

namespace support {

bool waitFor(const std::function<bool()> &done, int ms, Pace pace)
{
    if (done())
        return true;
    if (!pace.events) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(pace.everyMs));
        }
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(pace.everyMs);
    // Tied to `loop`, so a deadline still pending after an early success goes with it.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Both ways out of the loop look alike, so the condition is asked again; it must bear being
    // called after it has held.
    return done();
}

}  // namespace support
