#include "closing.h"

#include "connections.h"
#include "display.h"
#include "format.h"
#include "net.h"
#include "notices.h"
#include "steps.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace workers {

bool CloseListed(int socket, Patience patience)
{
    Attempt([&] { display::AppendLine(StatusMemo, text::Format("connection of socket %d is closed", socket)); });
    // Why, when its peer did not simply close it: a reset, an error, the operator.
    Attempt([&] {
        if (const std::string note = net::EndingNote(socket); !note.empty())
            display::AppendLine(StatusMemo, note);
    });

    std::optional<bool> listed;  // empty while the removal fails
    char why[96] = {};           // why it failed last
    const auto removeOnce = [&] {
        try {
            listed = display::RemoveEntry(text::Format("%d", socket)) != -1;
        } catch (const abi::__forced_unwind &) {
            throw;  // a thread being cancelled must unwind to its end
        } catch (...) {
            std::snprintf(why, sizeof why, "%s", CurrentError());
        }
    };
    auto pause = std::chrono::milliseconds(10);
    for (int tries = 0; tries < 4 && !listed; ++tries, pause *= 2) {
        if (tries > 0)
            std::this_thread::sleep_for(pause);
        removeOnce();
    }
    if (!listed) {
        net::EndConnection(socket);
        display::Tell(display::Notice::SocketKept, socket, why);
        if (patience == Patience::Brief)
            return true;
        while (!listed) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            removeOnce();
        }
    }
    // Only the connection's own thread (or the listener, for a client it never
    // handed on) releases the descriptor, so this cannot close a newer one.
    net::CloseConnection(socket);
    return *listed;
}

}  // namespace workers
