#!/usr/bin/python3
"""A small HTTPS server for the updater tests, bound to 127.0.0.1.

Arguments: certificate file, key file, folder to serve, request log file.
Prints the port it listens on, then serves until its standard input closes.

  /files/NAME           the file, with Content-Length
  /chunked/NAME         the file in chunks, without Content-Length
  /status/CODE          that status with a short body (none for 204)
  /to-plain-http/PATH   a redirect to PATH over plain http

Each request is logged as one JSON line: path, Accept and User-Agent.
"""
import http.server
import json
import os
import ssl
import sys
import threading

certificate, key, root, log_path = sys.argv[1:5]
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with log_lock, open(log_path, "a") as log:
            log.write(json.dumps({"path": self.path, "accept": self.headers.get("Accept"),
                                  "user_agent": self.headers.get("User-Agent")}) + "\n")
        path = self.path.split("?", 1)[0]
        kind, _, rest = path.lstrip("/").partition("/")
        if kind == "files":
            self.send_file(rest, chunked=False)
        elif kind == "chunked":
            self.send_file(rest, chunked=True)
        elif kind == "status":
            self.send_status(int(rest))
        elif kind == "to-plain-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/%s" % (self.server.server_port, rest))
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_status(404)

    def send_status(self, code):
        body = b"" if code == 204 else b"status body"
        self.send_response(code)
        if code != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_file(self, name, chunked):
        file_path = os.path.join(root, os.path.basename(name))
        if not os.path.isfile(file_path):
            self.send_status(404)
            return
        with open(file_path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(body), 4096):
                piece = body[start:start + 4096]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_port, flush=True)
    # The test process holds the other end: when it ends, so does the server.
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
