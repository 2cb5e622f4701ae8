#!/usr/bin/env python3
"""web/serve.py, as ./play-web runs it, over a copy of the built page on 127.0.0.1: compressed
copies when taken, types, revalidation, missing files, no way out of the folder, the listen option.

    serve_test.py SERVE_PY WEBDIR
"""
import gzip
import http.client
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SERVE_PY, WEB_DIR = Path(sys.argv[1]), Path(sys.argv[2])
found = importlib.util.spec_from_file_location("serve", SERVE_PY)
serve = importlib.util.module_from_spec(found)
found.loader.exec_module(serve)


def start(folder, *args):
    """The server's process and the address it printed first."""
    process = subprocess.Popen([sys.executable, str(SERVE_PY), str(folder), *args],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in process.stdout:
        found = re.search(r"http://([\d.]+):(\d+)/", line)
        if found:
            return process, found.group(1), int(found.group(2))
    stop(process)
    raise RuntimeError(f"the server printed no address (exit {process.returncode})")


def stop(process):
    process.terminate()
    process.wait()
    process.stdout.close()


class Served(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="paramoro-serve-"))
        cls.root = cls.work / "page"
        shutil.copytree(WEB_DIR, cls.root)  # keeps the times that tell a stale .gz
        (cls.work / "secret.txt").write_text("not for the network")
        (cls.root / "out").symlink_to(cls.work / "secret.txt")
        cls.process, host, cls.port = start(cls.root, "0")
        cls.host = host

    @classmethod
    def tearDownClass(cls):
        stop(cls.process)
        shutil.rmtree(cls.work)

    def get(self, target, method="GET", **headers):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.putrequest(method, target, skip_accept_encoding=True)
            for name, value in headers.items():
                connection.putheader(name.replace("_", "-"), value)
            connection.endheaders()
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def test_listens_on_this_machine_only_by_default(self):
        self.assertEqual(self.host, "127.0.0.1")

    def test_each_file_compressed_when_taken_and_as_it_is_otherwise(self):
        types = {".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                 ".js": "text/javascript", ".html": "text/html", ".css": "text/css",
                 ".svg": "image/svg+xml", ".png": "image/png"}
        files = [f for f in self.root.iterdir() if f.suffix != ".gz" and f.is_file()
                 and not f.is_symlink()]
        self.assertIn("paramoro-core.wasm", [f.name for f in files])
        for file in files:
            with self.subTest(file.name):
                packed = file.with_name(file.name + ".gz").exists()
                self.assertEqual(packed, file.suffix != ".png", "a .gz beside each file but PNGs")
                response, body = self.get(f"/{file.name}", Accept_Encoding="deflate, gzip;q=0.5")
                self.assertEqual(response.status, 200)
                if file.suffix in types:
                    self.assertEqual(response.getheader("Content-Type").split(";")[0], types[file.suffix])
                self.assertEqual(response.getheader("Content-Encoding"), "gzip" if packed else None)
                self.assertEqual(gzip.decompress(body) if packed else body, file.read_bytes())
                self.assertEqual(int(response.getheader("Content-Length")), len(body))
                if packed:
                    self.assertEqual(response.getheader("Vary"), "Accept-Encoding")
                for refused in ("", "br, deflate", "gzip;q=0", "gzip;q=0, *", "identity"):
                    response, body = self.get(f"/{file.name}", Accept_Encoding=refused)
                    self.assertIsNone(response.getheader("Content-Encoding"), refused)
                    self.assertEqual(body, file.read_bytes(), refused)
                response, body = self.get(f"/{file.name}", Accept_Encoding="*")
                self.assertEqual(response.getheader("Content-Encoding"), "gzip" if packed else None)

    def test_a_stale_gz_is_not_sent(self):
        file = self.root / "style.css"
        original = file.read_bytes()
        try:
            file.write_bytes(original + b"/* changed after the build */\n")
            response, body = self.get("/style.css", Accept_Encoding="gzip")
            self.assertIsNone(response.getheader("Content-Encoding"))
            self.assertEqual(body, file.read_bytes())
        finally:
            file.write_bytes(original)
            gz = file.with_name("style.css.gz")
            os.utime(file, ns=(gz.stat().st_atime_ns, gz.stat().st_mtime_ns))

    def test_the_folder_is_the_page(self):
        index = (self.root / "index.html").read_bytes()
        for target in ("/", "/?record-audio", "/index.html"):
            response, body = self.get(target)
            self.assertEqual((response.status, body), (200, index), target)
        response, _ = self.get("/", method="HEAD")
        self.assertEqual(int(response.getheader("Content-Length")), len(index))
        for target in ("/nothing.js", "/icon-7.png", "/%ff"):
            response, _ = self.get(target)
            self.assertEqual(response.status, 404, target)

    def test_revalidation_answers_not_modified(self):
        for encoding in ("gzip", "identity"):
            response, _ = self.get("/paramoro-core.wasm", Accept_Encoding=encoding)
            tag = response.getheader("ETag")
            self.assertEqual(response.getheader("Cache-Control"), "no-cache")
            response, body = self.get("/paramoro-core.wasm", Accept_Encoding=encoding, If_None_Match=tag)
            self.assertEqual((response.status, body), (304, b""), encoding)
        gz = self.get("/page.js", Accept_Encoding="gzip")[0].getheader("ETag")
        plain = self.get("/page.js")[0].getheader("ETag")
        self.assertNotEqual(gz, plain, "the two forms of a file are told apart")

    def test_nothing_outside_the_folder(self):
        for target in ("/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
                       "/..%2fsecret.txt", "/icon.svg/../../secret.txt", "/.%2e/secret.txt",
                       "//../secret.txt", "/out", "/%2e%2e/page/index.html", "/%00"):
            response, body = self.get(target)
            self.assertEqual(response.status, 404, target)
            self.assertNotIn(b"not for the network", body, target)


class Listening(unittest.TestCase):
    def test_the_listen_option(self):
        process, host, port = start(WEB_DIR, "0", "--listen", "127.0.0.1")
        connection = http.client.HTTPConnection(host, port, timeout=10)
        try:
            self.assertEqual(host, "127.0.0.1")
            connection.request("GET", "/sw.js")
            self.assertEqual(connection.getresponse().status, 200)
        finally:
            connection.close()
            stop(process)
        run = subprocess.run([sys.executable, str(SERVE_PY), str(WEB_DIR), "0", "--listen", "phone"],
                             capture_output=True, text=True, timeout=10)
        self.assertEqual(run.returncode, 2)
        self.assertIn("--listen wants an IP address", run.stderr)

    def test_the_addresses_it_prints(self):
        self.assertEqual(serve.urls("127.0.0.1", 8000), ["http://127.0.0.1:8000/"])
        self.assertEqual(serve.urls("192.168.1.20", 80), ["http://192.168.1.20:80/"])
        self.assertEqual(serve.urls("::1", 8000), ["http://[::1]:8000/"])
        every = serve.urls("0.0.0.0", 8001)
        self.assertEqual(every[0], "http://127.0.0.1:8001/")
        for url in every:
            self.assertRegex(url, r"^http://\d+\.\d+\.\d+\.\d+:8001/$")
            self.assertNotIn("0.0.0.0", url)
            self.assertNotRegex(url, r"//127\.(?!0\.0\.1:)", "no other loopback address")

    def test_what_takes_gzip(self):
        for header, taken in [("gzip", True), ("GZIP", True), ("deflate, gzip;q=0.1", True),
                              ("x-gzip", True), ("*", True), ("br;q=1.0, *;q=0.5", True),
                              ("", False), ("br", False), ("gzip;q=0", False),
                              ("gzip;q=0.000, *", False), ("identity;q=1", False),
                              ("gzip;q=zero", False)]:
            self.assertEqual(serve.accepts_gzip(header), taken, header)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
