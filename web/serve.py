#!/usr/bin/env python3
"""The page's own web server, which ./play-web runs: the built folder as it is, each file sent
from the .gz beside it when the browser takes gzip, with the types the page needs.

    serve.py FOLDER [PORT] [--listen ADDRESS]

PORT is 8000 by default (0: any free one); ADDRESS is 127.0.0.1, this machine only, by default;
0.0.0.0 (or ::) reaches the other devices on the network too. Prints the addresses to open.
"""
import argparse
import email.utils
import http.server
import ipaddress
import socket
import sys
import urllib.parse
from pathlib import Path

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".gz": "application/gzip",
}


def accepts_gzip(header):
    """Whether an Accept-Encoding header takes gzip: named, or by *, with a weight above 0."""
    weights = {}
    for item in header.split(","):
        coding, _, params = item.strip().partition(";")
        weight = 1.0
        for param in params.split(";"):
            name, _, value = param.strip().partition("=")
            if name.strip().lower() == "q":
                try:
                    weight = float(value)
                except ValueError:
                    weight = 0.0
        weights[coding.strip().lower()] = weight
    for coding in ("gzip", "x-gzip", "*"):
        if coding in weights:
            return weights[coding] > 0
    return False


def resolve(root, target):
    """The file under root that a request's target names, or None: '..' and links out of the
    folder lead nowhere, however they are written."""
    path = target.partition("?")[0].partition("#")[0]
    try:
        path = urllib.parse.unquote(path, errors="strict")
    except UnicodeDecodeError:
        return None
    parts = [p for p in path.split("/") if p not in ("", ".")]
    if any(p == ".." or "\0" in p or "\\" in p for p in parts):
        return None
    file = root.joinpath(*parts).resolve()
    if file != root and root not in file.parents:
        return None
    if file.is_dir():
        file = file / "index.html"
    return file if file.is_file() else None


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "Paramoro"
    protocol_version = "HTTP/1.1"  # one connection for all of the page's files
    root = Path(".")

    def do_GET(self):
        self.answer(body=True)

    def do_HEAD(self):
        self.answer(body=False)

    def answer(self, body):
        file = resolve(self.root, self.path)
        if file is None:
            return self.send_error(404)
        # The .gz made beside the file at build time, unless the file has changed since.
        packed = file.with_name(file.name + ".gz")
        has_packed = packed.is_file() and packed.stat().st_mtime_ns >= file.stat().st_mtime_ns
        gzip = has_packed and accepts_gzip(self.headers.get("Accept-Encoding", ""))
        sent = packed if gzip else file
        stat = sent.stat()
        tag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}{"-gz" if gzip else ""}"'
        # The page's own worker keeps it offline: the browser asks again each time, cheaply. No
        # Service-Worker-Allowed: the worker's scope is its own folder, which is the page's.
        headers = {
            "Content-Type": TYPES.get(file.suffix, "application/octet-stream"),
            "Cache-Control": "no-cache",
            "ETag": tag,
            "Last-Modified": email.utils.formatdate(stat.st_mtime, usegmt=True),
            "X-Content-Type-Options": "nosniff",
        }
        if has_packed:
            headers["Vary"] = "Accept-Encoding"
        if gzip:
            headers["Content-Encoding"] = "gzip"
        if tag in (t.strip() for t in self.headers.get("If-None-Match", "").split(",")):
            self.send_response(304)
            for name in ("Cache-Control", "ETag", "Vary"):
                if name in headers:
                    self.send_header(name, headers[name])
            return self.end_headers()
        data = sent.read_bytes()
        self.send_response(200)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if body:
            self.wfile.write(data)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


class Server6(Server):
    address_family = socket.AF_INET6


def urls(address, port):
    """The addresses to open for a server listening on address: the machine's own ones when it
    listens on all of them."""
    ip = ipaddress.ip_address(address)
    if not ip.is_unspecified:
        host = f"[{ip}]" if ip.version == 6 else str(ip)
        return [f"http://{host}:{port}/"]
    found = ["127.0.0.1"]
    # The address this machine reaches the network from: a UDP socket's connect sends nothing.
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            probe.connect(("192.0.2.1", 9))
            found.append(probe.getsockname()[0])
    except OSError:
        pass
    try:
        found += [a[4][0] for a in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET)]
    except OSError:
        pass
    seen = []
    for a in found:
        if a not in seen and (a == "127.0.0.1" or not ipaddress.ip_address(a).is_loopback):
            seen.append(a)
    return [f"http://{a}:{port}/" for a in seen]


def main(argv):
    parser = argparse.ArgumentParser(prog="serve.py", description="Serves the built page.")
    parser.add_argument("folder", type=Path)
    parser.add_argument("port", nargs="?", type=int, default=8000)
    parser.add_argument("--listen", default="127.0.0.1", metavar="ADDRESS",
                        help="the address to listen on (0.0.0.0: every one of this machine's)")
    args = parser.parse_args(argv)
    try:
        ip = ipaddress.ip_address(args.listen)
    except ValueError:
        parser.error(f"--listen wants an IP address, such as 127.0.0.1 or 0.0.0.0, not {args.listen}")
    Handler.root = args.folder.resolve()
    if not (Handler.root / "index.html").is_file():
        parser.error(f"{args.folder} has no index.html")
    try:
        server = (Server6 if ip.version == 6 else Server)((str(ip), args.port), Handler)
    except OSError as e:
        sys.exit(f"serve.py: cannot listen on {args.listen} port {args.port}: {e.strerror}")
    port = server.server_address[1]
    print("Paramoro in the browser (Ctrl+C stops the server):", flush=True)
    for url in urls(str(ip), port):
        print(f"  {url}", flush=True)
    if not ip.is_loopback:
        # Browsers keep service workers to https and to this machine's own address.
        print("On other devices the page plays online only: offline play and installing need "
              "https.", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main(sys.argv[1:])
