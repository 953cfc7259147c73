#!/usr/bin/env python3
# Update service: tells every launcher that game version 1.0.5 is out and where to get it.
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer
ANSWER = b"<update><newver>1.0.5</newver><downurl>http://192.168.1.10/zelvix-1.0.5.zip</downurl></update>"
class Update(BaseHTTPRequestHandler):
    def do_GET(self):  # self.path is /?app=Zelvix&appver=1.0.0&os=winnt&osver=6.1.0
        self.send_response(200); self.send_header("Content-Length", str(len(ANSWER))); self.end_headers()
        self.wfile.write(ANSWER)
HTTPServer(("", int(sys.argv[1]) if len(sys.argv) > 1 else 8080), Update).serve_forever()
