#include "Unit3.h"

#include "closing.h"
#include "display.h"
#include "format.h"
#include "net.h"
#include "notices.h"
#include "record.h"
#include "steps.h"

#include <new>

void TSendRecvThread::Execute()
{
    try {
        // First, while the client's first bytes wait in the socket: they are
        // shown at most the lookup's bound late, and always after the lines
        // that say who sent them.
        net::AnnounceClient(CommSocket, ClientArrival);
        char text[1000];
        while (ReceiveLine(CommSocket, text, sizeof text) != -1) {
            try {
                const std::int64_t arrival = record::NowMs();
                const std::string shown = text::Format("%4d : %s", CommSocket, text);
                // Recorded first: a line the log shows is in the record
                // once the recording stops.
                record::Line(arrival, shown);
                display::AppendLine(RecvMemo, shown);
            } catch (const std::bad_alloc &) {
                // Memory runs short: this line is lost, but the connection
                // is sound, and the next line may well fit.
                net::Tell(net::Notice::LineDropped, CommSocket, "out of memory");
            }
        }
    } catch (const abi::__forced_unwind &) {
        throw;  // a thread being cancelled must unwind to its end
    } catch (...) {
        // Whatever else a line's showing throws ends the connection; said
        // before the closed line, so that the operator knows why this
        // client went.
        const char *why = workers::CurrentError();
        workers::Attempt([&] {
            display::AppendLine(StatusMemo, text::Format("connection of socket %d failed: %s", CommSocket, why));
        });
    }

    // The entry goes before the descriptor, and the descriptor only once the
    // entry has gone (see CloseListed).
    if (!workers::CloseListed(CommSocket, workers::Patience::UntilRemoved))
        display::AppendLine(StatusMemo, "プログラムにバグがあります。チェックしてください。");
}
