/*
 * Opens the connections on the calling thread, registers them with one epoll descriptor, then
 * leaves all reading to a second thread while the first answers commands. The reader alone touches
 * the unfinished lines once it runs, so they need no lock; the two threads share just the atomic
 * counters and the stop flag.
 */
#include "drain.h"

#include "net.h"
#include "support/fd.h"
#include "support/loopback.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace bench {

int drainConnections(int port, int count, const char *line)
{
    net::RaiseOpenFilesLimit();
    // Lines are split at the LF, which is left out of the comparison, so the CR still belongs to
    // the text compared.
    const std::string expected = std::string(line) + "\r";
    std::vector<support::Fd> clients;
    for (int i = 0; i < count; ++i) {
        support::Fd fd = support::connectClient(port, nullptr, AF_INET, 0, 5000);
        if (fd.get() == -1)
            break;
        clients.push_back(std::move(fd));
    }
    support::Fd poller(::epoll_create1(EPOLL_CLOEXEC));
    std::unordered_map<int, std::string> partial;  // by descriptor: what came of the next line
    for (const support::Fd &fd : clients) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd.get();
        ::epoll_ctl(poller.get(), EPOLL_CTL_ADD, fd.get(), &e);
        partial[fd.get()];
    }
    std::cout << "connected " << clients.size() << std::endl;
    std::atomic<long long> lines{0}, wrong{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<epoll_event> ready(256);
        std::vector<char> chunk(1 << 16);
        while (!stop) {
            // The 100 ms limit lets the loop notice `stop` when no data comes.
            const int n = ::epoll_wait(poller.get(), ready.data(), int(ready.size()), 100);
            for (int i = 0; i < n; ++i) {
                const int fd = ready[size_t(i)].data.fd;
                const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
                if (got <= 0) {
                    // A closed connection stays readable, so epoll would report it again at once
                    // if it were not removed.
                    if (got == 0)
                        ::epoll_ctl(poller.get(), EPOLL_CTL_DEL, fd, nullptr);
                    continue;
                }
                std::string &p = partial[fd];
                p.append(chunk.data(), size_t(got));
                size_t from = 0;
                // With `line` "on", the bytes "on\r\nof" count as one right line, `from` becomes
                // 4, and "of" stays for the next read to complete.
                for (size_t end; (end = p.find('\n', from)) != std::string::npos; from = end + 1) {
                    ++lines;
                    wrong += p.compare(from, end - from, expected) != 0;
                }
                p.erase(0, from);
            }
        }
    });
    std::string command;
    while (std::getline(std::cin, command) && command != "close")
        if (command == "count")
            std::cout << "lines " << lines << " wrong " << wrong << std::endl;
    stop = true;
    // The reader has to end before the descriptors it polls and reads are closed.
    reader.join();
    clients.clear();
    return 0;
}

}  // namespace bench
