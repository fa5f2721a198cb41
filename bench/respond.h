#pragma once
// Scenario 4's operator, who sends a line every 50 ms during the flood.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class TForm1;

namespace bench {

// The operator of the responsiveness scenario. A thread of its own presses
// keys every 50 ms: it types "op K" into the send box and presses Enter,
// posting the key events into the window's event queue as the platform
// does with real key presses, so that a press waits its turn behind the
// display's work as a real one would. The connection it sends to is read
// by another thread, which notes when each line arrives.
class Operator : public QObject {
public:
    // Made on the window's thread; `targetSocket` is the client's end of the
    // connection the operator sends to, shut down by stop().
    Operator(TForm1 &form, int targetSocket);
    ~Operator() override;

    void start();
    // Stops pressing; waits up to `ms` for the lines sent to arrive.
    void stop(int ms = 0);
    // Milliseconds from each press (posted, delivered) to its line's arrival.
    void print();

protected:
    bool eventFilter(QObject *, QEvent *event) override;

private:
    void press();
    void receive();

    TForm1 &form_;
    const int target_;
    std::atomic<bool> stopping_{false};
    std::thread presser_, receiver_;
    std::mutex mutex_;
    std::vector<std::int64_t> posted_;     // guarded by mutex_
    std::map<size_t, std::int64_t> received_;  // guarded by mutex_
    std::vector<std::int64_t> delivered_;  // window's thread only
};

}  // namespace bench
