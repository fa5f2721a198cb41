#!/usr/bin/env python3
"""A long flood by hand: CLIENTS clients on 127.0.0.1:PORT, each sending
998-byte lines (the longest that show as one) as fast as the server takes
them, for SECONDS; prints the bytes sent and the rate. The clients run in a
process of their own, so the server's memory is its own alone.

    bench/longflood.sh [SECONDS]   starts the program and samples its memory
"""
import socket
import sys
import threading
import time


def client(index, port, end, sent):
    with socket.create_connection(("127.0.0.1", port)) as s:
        line = ("client %03d " % index).ljust(998, "x").encode() + b"\n"
        chunk = line * 256
        while time.time() < end:
            s.sendall(chunk)
            sent[index] += len(chunk)


def main():
    port, clients, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    end = time.time() + seconds
    sent = [0] * clients
    threads = [threading.Thread(target=client, args=(i, port, end, sent)) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("bytes sent %d, MB/s %.1f" % (sum(sent), sum(sent) / seconds / 1e6))


if __name__ == "__main__":
    main()
