#!/usr/bin/env python3
"""A track server that misbehaves on purpose, for the hostile-network tests.

Usage: hostile_server.py FLAC_FILE

Listens on 127.0.0.1 (a port the system picks) and prints that port as the
first line on stdout. Every path is "/<mode>[/<option>...]/<leaf>":

  leaf "track.flac"  the FLAC file, answered as <mode> says
  leaf "antivesk.s"  the download-address answer: {"URL": <the track.flac
                     beside it>, "size": <file size>} ("nosize" leaves size out)

Modes:
  honest       200, or 206 for "Range: bytes=N-", 416 past the end
  long-close   Content-Length 100000 above the body, then the connection closes
  short        Content-Length 3000, then the whole body regardless (a 200 to a
               Range from byte 0, a 206 with the right Content-Range to others)
  wrong-start  206 whose Content-Range starts elsewhere than asked, with those bytes
  ignore-range 200 with the whole file to every request
  endless      200 without Content-Length: the file, then filler forever
  stall        the head and 64 KiB of the body, then silence with the socket open
  reset        the head and 64 KiB of the body, then a TCP reset (SO_LINGER 0)
  huge         Content-Length 5000000000, then the file and filler until the peer goes
  html         200 text/html with an error page
  empty        200 without Content-Length and without a body: the connection closes

Options:
  cut-N        the first request gets honest headers and N body bytes, then a
               clean close; the mode applies from the second request on
  times-N      the mode applies to N requests only; later ones are honest
  nosize       the address answer gives no size

GET /__stats answers, per "/<mode>[/<option>...]" prefix, the requests seen
(with their Range), the body bytes sent and the connections left stalled.
The process ends when its stdin closes, so it never outlives the test.
"""

import json
import os
import socket
import socketserver
import struct
import sys
import threading

HUGE_LENGTH = 5_000_000_000
STALL_AFTER = 64 * 1024
RESET_AFTER = 64 * 1024
SHORT_LENGTH = 3000
LONG_EXTRA = 100_000
CHUNK = 64 * 1024
HTML_PAGE = (b"<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>"
             b"<body><h1>Service Unavailable</h1><p>The server is busy. Please try again "
             b"later.</p></body></html>\n")

MODES = {"honest", "long-close", "short", "wrong-start", "ignore-range", "endless",
         "stall", "reset", "huge", "html", "empty"}


class State:
    def __init__(self, body):
        self.body = body
        self.lock = threading.Lock()
        self.stats = {}
        self.never = threading.Event()  # stalled connections wait on it; it is never set

    def record(self, prefix, **changes):
        with self.lock:
            entry = self.stats.setdefault(
                prefix, {"requests": 0, "ranges": [], "sent": 0, "stalled": 0})
            for key, value in changes.items():
                if key == "range":
                    entry["ranges"].append(value)
                else:
                    entry[key] += value
            return dict(entry)


def parse_range(value):
    """The first byte asked for by "bytes=N-" or "bytes=N-M"; None without a Range."""
    if not value or not value.startswith("bytes="):
        return None
    first = value[len("bytes="):].split("-", 1)[0].strip()
    return int(first) if first.isdigit() else None


class Handler(socketserver.StreamRequestHandler):
    server_state = None  # set before serving

    def send(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def head(self, status, fields):
        lines = ["HTTP/1.1 %s" % status] + ["%s: %s" % pair for pair in fields]
        lines += ["Connection: close", "", ""]
        return "\r\n".join(lines).encode("latin-1")

    def body_out(self, prefix, head, data):
        # The head goes out with the start of the body, as servers usually send it.
        first = data[:CHUNK]
        self.send(head + first)
        self.server_state.record(prefix, sent=len(first))
        for at in range(len(first), len(data), CHUNK):
            piece = data[at:at + CHUNK]
            self.send(piece)
            self.server_state.record(prefix, sent=len(piece))

    def forever(self, prefix, head, data):
        self.body_out(prefix, head, data)
        filler = bytes(CHUNK)
        while True:
            self.send(filler)
            self.server_state.record(prefix, sent=len(filler))

    def handle(self):
        try:
            self.serve_one()
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError):
            pass  # the client went away, as it may

    def serve_one(self):
        request_line = self.rfile.readline(8192).decode("latin-1").strip()
        fields = {}
        while True:
            line = self.rfile.readline(8192).decode("latin-1")
            if line in ("\r\n", "\n", ""):
                break
            name, _, value = line.partition(":")
            fields[name.strip().lower()] = value.strip()
        parts = request_line.split(" ")
        if len(parts) < 2 or parts[0] != "GET":
            self.send(self.head("405 Method Not Allowed", [("Content-Length", "0")]))
            return
        path = parts[1].split("?", 1)[0]
        if path == "/__stats":
            with self.server_state.lock:
                text = json.dumps(self.server_state.stats).encode()
            self.send(self.head("200 OK", [("Content-Type", "application/json"),
                                           ("Content-Length", len(text))]) + text)
            return
        segments = [s for s in path.split("/") if s]
        if len(segments) < 2 or segments[0] not in MODES:
            self.send(self.head("404 Not Found", [("Content-Length", "0")]))
            return
        mode, options, leaf = segments[0], segments[1:-1], segments[-1]
        prefix = "/" + "/".join(segments[:-1])
        if leaf == "antivesk.s":
            self.address(prefix, options)
        elif leaf == "track.flac":
            self.track(prefix, mode, options, fields.get("range"))
        else:
            self.send(self.head("404 Not Found", [("Content-Length", "0")]))

    def address(self, prefix, options):
        host, port = self.server.server_address[:2]
        answer = {"URL": "http://%s:%d%s/track.flac" % (host, port, prefix)}
        if "nosize" not in options:
            answer["size"] = len(self.server_state.body)
        text = json.dumps(answer).encode()
        self.send(self.head("200 OK", [("Content-Type", "application/json"),
                                       ("Content-Length", len(text))]) + text)

    def track(self, prefix, mode, options, range_value):
        number = {}
        for option in options:
            name, _, value = option.rpartition("-")
            if name in ("cut", "times") and value.isdigit():
                number[name] = int(value)
        seen = self.server_state.record(prefix, requests=1, range=range_value or "")
        index = seen["requests"] - 1
        body = self.server_state.body
        size = len(body)
        first = parse_range(range_value)

        if "cut" in number:
            if index == 0:
                status, fields, data = self.honest(first, size, body)
                self.body_out(prefix, self.head(status, fields), data[:number["cut"]])
                return
            index -= 1
        if "times" in number and index >= number["times"]:
            mode = "honest"

        if mode == "honest":
            status, fields, data = self.honest(first, size, body)
            self.body_out(prefix, self.head(status, fields), data)
        elif mode == "long-close":
            status, fields, data = self.honest(first, size, body)
            fields = [(k, v + LONG_EXTRA if k == "Content-Length" else v) for k, v in fields]
            self.body_out(prefix, self.head(status, fields), data)
        elif mode == "short":
            # From the start a 200, else a 206 with the right range: both claim 3000 bytes.
            status, fields, data = self.honest(first or None, size, body)
            fields = [(k, min(v, SHORT_LENGTH) if k == "Content-Length" else v)
                      for k, v in fields]
            self.body_out(prefix, self.head(status, fields), data)
        elif mode == "wrong-start":
            start = 0 if first else 4096  # never the byte asked for
            data = body[start:]
            self.body_out(prefix, self.head("206 Partial Content", [
                ("Content-Type", "audio/flac"),
                ("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size)),
                ("Content-Length", len(data))]), data)
        elif mode == "ignore-range":
            self.body_out(prefix, self.head("200 OK", [
                ("Content-Type", "audio/flac"), ("Content-Length", size)]), body)
        elif mode == "endless":
            self.forever(prefix, self.head("200 OK", [("Content-Type", "audio/flac")]), body)
        elif mode == "huge":
            self.forever(prefix, self.head("200 OK", [
                ("Content-Type", "audio/flac"), ("Content-Length", HUGE_LENGTH)]), body)
        elif mode == "stall":
            status, fields, data = self.honest(first, size, body)
            self.body_out(prefix, self.head(status, fields), data[:STALL_AFTER])
            self.server_state.record(prefix, stalled=1)
            self.server_state.never.wait()
        elif mode == "reset":
            status, fields, data = self.honest(first, size, body)
            self.body_out(prefix, self.head(status, fields), data[:RESET_AFTER])
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            # Closed here, not by the server's shutdown(SHUT_WR), which would send a FIN first.
            self.rfile.close()
            self.connection.close()
        elif mode == "empty":
            self.body_out(prefix, self.head("200 OK", [("Content-Type", "audio/flac")]), b"")
        elif mode == "html":
            self.send(self.head("200 OK", [("Content-Type", "text/html; charset=utf-8"),
                                           ("Content-Length", len(HTML_PAGE))]) + HTML_PAGE)

    @staticmethod
    def honest(first, size, body):
        if first is None:
            return "200 OK", [("Content-Type", "audio/flac"), ("Content-Length", size)], body
        if first >= size:
            return ("416 Range Not Satisfiable",
                    [("Content-Range", "bytes */%d" % size), ("Content-Length", 0)], b"")
        data = body[first:]
        return "206 Partial Content", [
            ("Content-Type", "audio/flac"),
            ("Content-Range", "bytes %d-%d/%d" % (first, size - 1, size)),
            ("Content-Length", len(data))], data


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: hostile_server.py FLAC_FILE\n")
        return 2
    with open(sys.argv[1], "rb") as source:
        Handler.server_state = State(source.read())
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)

    def end_with_stdin():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=end_with_stdin, daemon=True).start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
