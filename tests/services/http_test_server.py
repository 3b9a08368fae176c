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
  /silent     takes the request and never answers
  /trickle    announces 1,000 bytes and sends one every 50 ms
  /endless    a chunked reply that never ends
  /huge?N     N bytes (Content-Length given), in pieces of 64 KiB
  /chunked?N  the same N bytes as a chunked reply (no length) in pieces of 4,000 bytes
  /redirect?URL  302 to URL
  /loop       302 to itself; /loops tells how often it was asked
"""
import http.server
import ssl
import sys
import threading
import time

loop_hits = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError):
            self.close_connection = True  # the client hung up, as the tests make it

    def send_body(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for start in range(0, len(body), 4000):
            self.wfile.write(body[start:start + 4000])
            self.wfile.flush()

    def redirect(self, target):
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        global loop_hits
        path, _, query = self.path.partition("?")
        if path == "/silent":
            time.sleep(3600)
        elif path == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            for _ in range(1000):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.05)
        elif path == "/endless":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            piece = b"zielip=" + b"a" * 65529
            while True:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        elif path == "/huge":
            size = int(query)
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            piece = bytes(i % 251 for i in range(65536))
            while size > 0:
                self.wfile.write(piece[:min(size, len(piece))])
                size -= len(piece)
        elif path == "/chunked":
            body = bytes(i % 251 for i in range(65536)) * (int(query) // 65536 + 1)
            body = body[:int(query)]
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(body), 4000):
                piece = body[start:start + 4000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        elif path == "/redirect":
            self.redirect(query)
        elif path == "/loop":
            loop_hits += 1
            self.redirect("/loop")
        elif path == "/loops":
            self.send_body(200, str(loop_hits).encode())
        elif self.path == "/zielip":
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
