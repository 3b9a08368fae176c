#!/usr/bin/env python3
"""A loopback HTTP server that serves the files of one folder (remote-support tests).

Usage: support_page_server.py FOLDER. Binds 127.0.0.1 on a port of the system's choice,
prints that port on one line and serves until its standard input closes.
"""
import functools
import http.server
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
