#!/usr/bin/env python3
"""A loopback HTTP(S) server for the downloader tests.

Usage: http_test_server.py [CERT KEY]. Binds 127.0.0.1 on a port of the system's choice,
prints that port on one line and serves until its standard input closes:
  /zielip     "zielip=127.0.0.1" ended by LF alone
  /big        100,000 bytes, sent in pieces of 4,000 bytes
  /empty      200 with an empty body
  /missing    404 with a small error page
  /headers    the request's Cache-Control and Pragma headers as the body
  /slow       "spät" and LF, after 0.4 s of silence
"""
import http.server
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for start in range(0, len(body), 4000):
            self.wfile.write(body[start:start + 4000])
            self.wfile.flush()

    def do_GET(self):
        if self.path == "/zielip":
            self.send_body(200, b"zielip=127.0.0.1\n")
        elif self.path == "/big":
            self.send_body(200, bytes(i % 251 for i in range(100000)))
        elif self.path == "/slow":
            time.sleep(0.4)
            self.send_body(200, "spät\n".encode())
        elif self.path == "/empty":
            self.send_body(200, b"")
        elif self.path == "/headers":
            text = "%s|%s" % (self.headers.get("Cache-Control"), self.headers.get("Pragma"))
            self.send_body(200, text.encode())
        else:
            self.send_body(404, b"<html>nicht gefunden</html>")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if len(sys.argv) == 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
