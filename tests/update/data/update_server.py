#!/usr/bin/env python3
"""A small HTTP server on loopback for the update tests.

Usage: update_server.py <folder> [<certificate> <key>]. With a certificate and its key (PEM) it
serves over TLS (https). Prints the port it listens on, then serves until killed:
  /file/<name>           200 with the bytes of <folder>/<name>
  /status/<code>/<name>  that status with the bytes of <folder>/<name>
  /redirect/<rest>       302 to /<rest> (query kept)
  /redirect-to?url=<u>   302 to the address u
  /bytes/<n>             200 with n bytes (0, 1, 2 ... 255, 0, ...)
  /silent                accepts, reads the request, never answers
  /endless               200, then bytes without end
  /echo, /               200 with the request line, the headers, then one line per query key:
                         "key=" and the hex of its percent-decoded bytes
A request line that is an absolute address (as sent to a proxy) is served the same way and
echoes that line.
"""
import http.server
import os
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def send_body(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        target = urllib.parse.urlsplit(self.path)
        parts = target.path.split("/")[1:]
        head = parts[0] if parts else ""
        if head == "file":
            self.send_file(200, "/".join(parts[1:]))
        elif head == "status":
            self.send_file(int(parts[1]), "/".join(parts[2:]))
        elif head == "redirect":
            location = "/" + "/".join(parts[1:])
            if target.query:
                location += "?" + target.query
            self.send_body(302, b"moved", [("Location", location)])
        elif head == "redirect-to":
            url = urllib.parse.parse_qs(target.query)["url"][0]
            self.send_body(302, b"moved", [("Location", url)])
        elif head == "bytes":
            n = int(parts[1])
            self.send_body(200, bytes(i % 256 for i in range(n)))
        elif head == "silent":
            time.sleep(60)
        elif head == "endless":
            self.send_response(200)
            self.end_headers()
            block = b"x" * 65536
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                pass
        elif head in ("echo", ""):
            lines = [self.requestline]
            lines += ["%s: %s" % (k, v) for k, v in self.headers.items()]
            for pair in target.query.split("&") if target.query else []:
                key, _, value = pair.partition("=")
                lines.append(key + "=" + urllib.parse.unquote_to_bytes(value).hex())
            self.send_body(200, ("\n".join(lines) + "\n").encode("latin-1"))
        else:
            self.send_body(404, b"no such route")

    def send_file(self, code, name):
        with open(os.path.join(sys.argv[1], name), "rb") as f:
            self.send_body(code, f.read())


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


if __name__ == "__main__":
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) >= 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()
