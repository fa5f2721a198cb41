/*
 * Reads commands from a file descriptor, one to a line, and carries them out on the connections.
 * The notifier calls readable() when there is input; it gathers bytes in partial_ and hands whole
 * lines to run(). There the line is parsed, then its socket and command name are checked, and the
 * first fault found goes to the status log instead of any action. Plain sends and one-shot named
 * commands share sendTo(), longer named commands go to commands::Start(), and quit and the outcome
 * of writing stats go to ending_.
 */
#include "commands.h"

#include "connectionlist.h"
#include "ending.h"
#include "jsonlines.h"
#include "output.h"
#include "escapes.h"

#include "runs.h"

#include "clocktime.h"
#include "display.h"
#include "format.h"
#include "localtext.h"
#include "net.h"
#include "sendshown.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace headless {
namespace {

// One parsed line. socket stays -1 for the kinds that name no connection, and text stays empty
// where the kind takes none.
struct Command {
    enum Kind { send, sendAll, run, runAll, stop, disconnect, stats, quit } kind = quit;
    int socket = -1;
    std::string text;  // send: the bytes; run: the command's name
};

const char *const usage = "send N TEXT, sendall TEXT, run N NAME, runall NAME, stop, disconnect N, stats, quit";

// A socket number: decimal digits, nothing else.
std::optional<int> socketNumber(std::string_view word)
{
    // Nine digits at most keep the value within an int (999999999 is below 2147483647), so atoi
    // cannot overflow. Signs and blanks are refused; "007" is 7.
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::atoi(std::string(word).c_str());
}

// A run of the named command `name`, or why it is none.
std::optional<Command> naming(Command command, std::string_view name, std::string &why)
{
    if (name.empty()) {
        why = "no command name";
        return std::nullopt;
    }
    command.text = name;
    return command;
}

// `line` as a command, or why it is none.
std::optional<Command> parse(std::string_view line, std::string &why)
{
    // Words end at a single space and the rest is kept as typed: "send 5 a b" gives word "send"
    // and rest "5 a b", then number "5" and text "a b". A second space after the number would
    // belong to the text.
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    const bool bare = space == std::string_view::npos;
    Command command;
    if (word == "stats" || word == "quit" || word == "stop") {
        // Judged by the space, not by an empty rest, so "stop " with a trailing space is refused.
        if (!bare) {
            why = std::string(word) + " takes nothing after it";
            return std::nullopt;
        }
        command.kind = word == "stats" ? Command::stats : word == "quit" ? Command::quit : Command::stop;
        return command;
    }
    std::string_view text = rest;
    if (word == "send" || word == "disconnect" || word == "run") {
        const size_t end = rest.find(' ');
        // Without a second space, end is npos and substr takes the whole rest. Two spaces after
        // the word make number empty, hence the separate message.
        const std::string_view number = rest.substr(0, end);
        const std::optional<int> socket = socketNumber(number);
        if (!socket) {
            why = number.empty() ? "no socket number" : "'" + std::string(number) + "' is no socket number";
            return std::nullopt;
        }
        command.socket = *socket;
        text = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (word == "disconnect") {
            if (end != std::string_view::npos) {
                why = "disconnect takes nothing after the socket number";
                return std::nullopt;
            }
            command.kind = Command::disconnect;
            return command;
        }
        if (word == "run") {
            command.kind = Command::run;
            return naming(std::move(command), text, why);
        }
        command.kind = Command::send;
    } else if (word == "sendall") {
        command.kind = Command::sendAll;
    } else if (word == "runall") {
        command.kind = Command::runAll;
        return naming(std::move(command), text, why);
    } else {
        why = std::string("unknown command (") + usage + ")";
        return std::nullopt;
    }
    std::optional<std::string> bytes = text::Unescaped(text, &why);
    if (!bytes)
        return std::nullopt;
    command.text = std::move(*bytes);
    return command;
}

// As the send command of the window sends the send box's line.
void sendTo(int socket, const std::string &line, const char *origin)
{
    net::SendShown(socket, line, origin);
    // Made whole, not with "%s": an escape may have put a zero byte in it.
    display::AppendLine(StatusMemo, "send to " + std::to_string(socket) + " : |" + line + "|");
}

}  // namespace

Commands::Commands(int fd, Connections &connections, Output &out, Output &err, Ending &ending, bool json,
                   std::vector<commands::Command> named)
    : fd_(fd),
      connections_(connections),
      out_(out),
      err_(err),
      ending_(ending),
      json_(json),
      named_(std::move(named)),
      notifier_(fd, QSocketNotifier::Read)
{
    // Started in the background of an interactive shell, a read of the
    // terminal would stop the whole server (SIGTTIN); ignored, it fails
    // (EIO), and the run goes on without commands, as at their end.
    ::signal(SIGTTIN, SIG_IGN);
    // notifier_ is a member, so the connection goes when this object does, and the captured
    // pointer stays valid as long as it is used.
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readable(); });
}

void Commands::readable()
{
    char buffer[65536];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // Nothing was read, but the input has not ended either; the notifier stays on for the next
    // time.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        // Its end (or a failure) leaves the run as it is: a script's
        // `</dev/null` asks for nothing.
        notifier_.setEnabled(false);
        // A last line without its newline still counts. exchange() empties partial_ first, and the
        // temporary it returns lives until run() is done with the view.
        if (!partial_.empty())
            run(std::exchange(partial_, {}));
        return;
    }
    partial_.append(buffer, size_t(n));
    size_t start = 0;
    // A read may stop in mid-line: after "stats\nqu", stats is run and "qu" waits in partial_
    // until "it\n" completes it.
    for (size_t lf; (lf = partial_.find('\n', start)) != std::string::npos; start = lf + 1) {
        std::string_view line = std::string_view(partial_).substr(start, lf - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        run(line);
    }
    // Erased after the loop, since the lines handed to run() are views into partial_.
    partial_.erase(0, start);
}

void Commands::run(std::string_view line)
{
    if (line.empty())
        return;
    std::string why;
    const std::optional<Command> command = parse(line, why);
    const bool toOne = command && (command->kind == Command::send || command->kind == Command::disconnect ||
                                   command->kind == Command::run);
    // Checked before the name is looked up, so a line wrong in both is reported for its
    // connection.
    if (toOne && !connections_.listed(command->socket))
        why = text::Format("no connection %d", command->socket);
    const commands::Command *named = nullptr;
    if (why.empty() && command && (command->kind == Command::run || command->kind == Command::runAll)) {
        named = find(command->text);
        if (!named)
            why = named_.empty() ? "no commands file (--commands FILE)" : "no command '" + command->text + "'";
    }
    // Past this point command is set, and named is not null for run and runAll; the switch relies
    // on both.
    if (!command || !why.empty()) {
        display::AppendLine(StatusMemo, text::Format("bad command '%.*s': %s", int(line.size()), line.data(),
                                                     why.c_str()));
        return;
    }
    switch (command->kind) {
    case Command::send:
        sendTo(command->socket, command->text, "typed");
        break;
    case Command::sendAll:
        for (const int socket : connections_.sockets())
            sendTo(socket, command->text, "all");
        break;
    case Command::run:
        runNamed(*named, {command->socket});
        break;
    case Command::runAll:
        runNamed(*named, connections_.sockets());
        break;
    case Command::stop:
        commands::StopAll();
        break;
    case Command::disconnect:
        // As the disconnect button: the connection's thread says its own
        // closed line once it has seen the end, and lets the entry go.
        display::AppendLine(StatusMemo, text::Format("connection of socket %d is closed", command->socket));
        net::EndConnection(command->socket);
        break;
    case Command::stats:
        stats();
        break;
    case Command::quit:
        ending_.end(0);
        break;
    }
}

// Names are compared as QString, the typed bytes read as UTF-8. The first match wins if a name
// occurs twice. The pointer is into named_, so it holds while that vector is unchanged.
const commands::Command *Commands::find(const std::string &name) const
{
    const QString wanted = QString::fromStdString(name);
    for (const commands::Command &c : named_)
        if (c.name == wanted)
            return &c;
    return nullptr;
}

// As the window's command keys run one: a command written "to all" goes to
// every connection, whichever was named.
void Commands::runNamed(const commands::Command &command, std::vector<int> sockets)
{
    if (command.toAll)
        sockets = connections_.sockets();
    // Such a command goes the way of a typed send, with its first step's bytes and no run started.
    if (commands::SentAtOnce(command)) {
        const std::string origin = "command " + text::LocalText(command.name);
        for (const int socket : sockets)
            sendTo(socket, command.steps.front().bytes, origin.c_str());
        return;
    }
    std::vector<commands::Target> targets;
    // The system can give a closed socket's number to a later connection, so a target carries the
    // connection's id as well. A socket whose id is 0 is left out.
    for (const int socket : sockets)
        if (const std::uint64_t id = net::ConnectionId(socket); id != 0)
            targets.push_back({socket, id});
    commands::Start(command, targets);
}

void Commands::stats()
{
    // One time for the whole listing, so durations are measured to the same moment: a connection
    // begun 2500 ms earlier shows 2.5 s.
    const qint64 now = text::WallClockMs();
    Output &to = json_ ? out_ : err_;
    json::Stamp stamp;
    for (const ConnectionStats &c : connections_.snapshot()) {
        if (json_) {
            json::appendStats(to.pending(), stamp, c, now);
            continue;
        }
        to.pending() += text::Format("socket %d %s: %llu lines (%llu bytes) in, %llu lines (%llu bytes) out, for %.1f s\n",
                                     c.socket, c.peer.c_str(), (unsigned long long)c.in.lines,
                                     (unsigned long long)c.in.bytes, (unsigned long long)c.out.lines,
                                     (unsigned long long)c.out.bytes, double(now - c.sinceMs) / 1000);
    }
    // The lines gather in pending() and go out in one flush, whose result ending_ gets for the
    // stream that was used.
    const Flushed flushed = to.flush(ending_.patience());
    if (json_)
        ending_.flushedOut(flushed, to.error());
    else
        ending_.flushedErr(flushed);
}

}  // namespace headless
