#!/usr/bin/python3
"""A small HTTPS server for the updater tests, bound to 127.0.0.1.

Arguments: folder to serve, request log file, and the file to write the
server's certificate authority to (PEM). The authority and the server's
certificate (for 127.0.0.1 and localhost) are made afresh with openssl for
every run. Prints one JSON line, {"port": …, "silent_port": …}, then serves
until its standard input closes.

  /files/PATH           the file under the folder, with Content-Length
  /chunked/PATH         the file in chunks, without Content-Length
  /status/CODE          that status with a short body (none for 204)
  /to-plain-http/PATH   a redirect to PATH over plain http
  /huge-length          a Content-Length one byte above 1 GiB, and no body
  /stall/PATH           the head and the first half of the file, then nothing
  /silent/...           reads the request and never answers

On silent_port the connection is accepted and nothing is ever said, not
even the TLS handshake.

Each request is logged as one JSON line: path, Accept and User-Agent.
"""
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading

root, log_path, authority_path = sys.argv[1:4]
log_lock = threading.Lock()
forever = threading.Event()


def make_certificates(folder):
    """A certificate authority of the run's own and a server certificate it signed."""
    def openssl(*arguments):
        subprocess.run(["openssl", *arguments], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ca_key, ca_cert = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, request, cert = (os.path.join(folder, name) for name in ("server.key", "server.csr", "server.pem"))
    extensions = os.path.join(folder, "server.ext")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
            "-subj", "/CN=SORV update test authority", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign", "-keyout", ca_key, "-out", ca_cert)
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", key, "-out", request)
    with open(extensions, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", request, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
            "-extfile", extensions, "-out", cert)
    return ca_cert, cert, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def handle(self):
        # A client that gives up half way (a cap or a bound of the updater's)
        # is what some tests are about, not a fault of the server.
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError):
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
        elif kind == "stall":
            self.send_file(rest, chunked=False, stall=True)
        elif kind == "status":
            self.send_status(int(rest))
        elif kind == "to-plain-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/%s" % (self.server.server_port, rest))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "huge-length":
            self.send_response(200)
            self.send_header("Content-Length", str((1 << 30) + 1))
            self.end_headers()
            self.wfile.flush()
            forever.wait()
        elif kind == "silent":
            forever.wait()
        else:
            self.send_status(404)

    def send_status(self, code):
        body = b"" if code == 204 else b"status body"
        self.send_response(code)
        if code != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def file_path(self, relative):
        parts = [part for part in relative.split("/") if part]
        if not parts or any(part in (".", "..") for part in parts):
            return None
        path = os.path.join(root, *parts)
        return path if os.path.isfile(path) else None

    def send_file(self, relative, chunked, stall=False):
        file_path = self.file_path(relative)
        if file_path is None:
            self.send_status(404)
            return
        size = os.path.getsize(file_path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        sent = 0
        with open(file_path, "rb") as f:
            while True:
                piece = f.read(1 << 16)
                if not piece:
                    break
                if stall and sent + len(piece) > size // 2:
                    self.wfile.write(piece[:size // 2 - sent])
                    self.wfile.flush()
                    forever.wait()
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                sent += len(piece)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")


def main():
    with tempfile.TemporaryDirectory(prefix="sorv-tls-") as folder:
        authority, certificate, key = make_certificates(folder)
        with open(authority, "rb") as source, open(authority_path, "wb") as target:
            target.write(source.read())
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    # Connections to this one complete in the kernel's backlog and are never
    # taken up.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_port, "silent_port": silent.getsockname()[1]}), flush=True)
    # The test process holds the other end: when it ends, so does the server.
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
