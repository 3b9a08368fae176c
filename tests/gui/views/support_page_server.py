#!/usr/bin/env python3
"""A loopback HTTPS server that serves the files of one folder (remote-support tests).

Usage: support_page_server.py FOLDER [CERT KEY]. Binds 127.0.0.1 on a port of the system's
choice, prints that port on one line and serves until its standard input closes; with CERT
and KEY it speaks TLS. While a file FOLDER/.delay exists, every answer waits the number of
seconds it holds; every request path is appended to FOLDER/.requests.
"""
import functools
import http.server
import os
import ssl
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        folder = self.directory
        with open(os.path.join(folder, ".requests"), "a") as requests:
            requests.write(self.path + "\n")
        try:
            with open(os.path.join(folder, ".delay")) as delay:
                time.sleep(float(delay.read()))
        except (OSError, ValueError):
            pass
        try:
            super().do_GET()
        except (ConnectionError, ssl.SSLError):
            self.close_connection = True


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if len(sys.argv) == 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
