#!/usr/bin/env python3
"""A print server that misbehaves on purpose, for the queue's tests: standard library only.

    hostile_ipp.py                          the misbehaving print server
    hostile_ipp.py --relay HOST:PORT SECS   a slow server: passes requests on to a real one, the
                                            page's only after SECS
    hostile_ipp.py --silent-name-server     a name server that never answers

A print server listens on 127.0.0.1 (a free port, printed first on standard output), then prints
one line per event ("check CASE", "create CASE 7", "document CASE 28804", "cancel CASE 7",
"upgrade *"). The queue's name picks the misbehaviour: lp:CASE posts to /printers/CASE, and
CASES below says what each request of that case gets (any other name is answered properly).
Each stops by itself after five idle minutes.
"""
import random
import socket
import struct
import sys
import threading
import time

# IPP operations and tags (RFC 8010, 8011; CUPS's own operations).
PRINT_JOB, CREATE_JOB, SEND_DOCUMENT, CANCEL_JOB = 0x0002, 0x0005, 0x0006, 0x0008
GET_PRINTER_ATTRIBUTES, CUPS_GET_DEFAULT = 0x000B, 0x4001
OPERATION_GROUP, JOB_GROUP, END, PRINTER_GROUP = 0x01, 0x02, 0x03, 0x04
INTEGER, BOOLEAN, ENUM, TEXT, NAME, CHARSET, LANGUAGE = 0x21, 0x22, 0x23, 0x41, 0x42, 0x47, 0x48
OK, NOT_POSSIBLE, OPERATION_NOT_SUPPORTED = 0x0000, 0x0404, 0x0501

OPERATION_NAMES = {
    PRINT_JOB: "print", CREATE_JOB: "create", SEND_DOCUMENT: "document", CANCEL_JOB: "cancel",
    GET_PRINTER_ATTRIBUTES: "check", CUPS_GET_DEFAULT: "default",
}
JOB_ID = 7
# Terminal commands a server could slip into its text: retitle the window, clear the screen.
NASTY = "\x1b]0;owned\x07\x1b[2J\x1b[H\r\nline two\tand a bell\x07 \x7f\x9b6n"


def attribute(tag, name, value):
    if isinstance(value, str):
        value = value.encode()
    return bytes([tag]) + struct.pack(">H", len(name)) + name.encode() + \
        struct.pack(">H", len(value)) + value


def ipp_answer(status, request_id, operation=(), printer=(), job=()):
    out = struct.pack(">BBHI", 2, 0, status, request_id)
    out += bytes([OPERATION_GROUP]) + attribute(CHARSET, "attributes-charset", "utf-8") + \
        attribute(LANGUAGE, "attributes-natural-language", "en")
    out += b"".join(operation)
    if printer:
        out += bytes([PRINTER_GROUP]) + b"".join(printer)
    if job:
        out += bytes([JOB_GROUP]) + b"".join(job)
    return out + bytes([END])


def http_answer(body, length=True):
    head = b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
    if length:
        head += b"Content-Length: %d\r\n" % len(body)
    return head + b"\r\n" + body


def parse_ipp(body):
    """The operation, request id, attributes (name: first value) and the document after them."""
    if len(body) < 9:
        return None
    _, _, operation, request_id = struct.unpack(">BBHI", body[:8])
    at, attributes, name = 8, {}, ""
    while at < len(body):
        tag = body[at]
        at += 1
        if tag == END:
            return operation, request_id, attributes, body[at:]
        if tag < 0x10:
            continue
        if at + 2 > len(body):
            return None
        (size,) = struct.unpack(">H", body[at:at + 2])
        name = body[at + 2:at + 2 + size].decode("latin-1") or name
        at += 2 + size
        (size,) = struct.unpack(">H", body[at:at + 2])
        attributes.setdefault(name, body[at + 2:at + 2 + size])
        at += 2 + size
    return None


# ---- What a request gets: each action writes to the connection and says whether to go on.

class Request:
    """One request as the actions see it."""

    def __init__(self, conn, operation, request_id, close):
        self.conn, self.operation, self.request_id = conn, operation, request_id
        self.close = close  # the client asked for "Connection: close"

    def send(self, data):
        self.conn.sendall(data)

    def done(self):
        """After an answer: closes when the client asked, otherwise keeps the connection."""
        return not self.close


def accepting(request_id):
    """A proper answer to Get-Printer-Attributes."""
    return ipp_answer(OK, request_id,
                      printer=[attribute(BOOLEAN, "printer-is-accepting-jobs", b"\x01")])


def chunks(data, size):
    return b"".join(b"%x\r\n%s\r\n" % (len(data[at:at + size]), data[at:at + size])
                    for at in range(0, len(data), size))


def answer_ok(request):
    operation, request_id = request.operation, request.request_id
    if operation == GET_PRINTER_ATTRIBUTES:
        body = accepting(request_id)
    elif operation == CUPS_GET_DEFAULT:
        body = ipp_answer(OK, request_id, printer=[attribute(NAME, "printer-name", "ready")])
    elif operation in (PRINT_JOB, CREATE_JOB):
        job = [attribute(INTEGER, "job-id", struct.pack(">i", JOB_ID)),
               attribute(ENUM, "job-state", struct.pack(">i", 3))]
        body = ipp_answer(OK, request_id, job=job)
    else:
        body = ipp_answer(OK, request_id)
    request.send(http_answer(body))
    return request.done()


def silent(request):
    hold(request.conn)
    return False


def hold(conn):
    """Keeps the connection open without a word until the client goes."""
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def raw(data):
    """These bytes, then the connection held open (closed, if the client asked)."""
    def send(request):
        request.send(data)
        if request.done():
            hold(request.conn)
        return False
    return send


def endless(head, piece):
    """The head, then the same piece over and over as fast as the client takes it."""
    def send(request):
        try:
            request.send(head)
            block = piece * max(1, 65536 // len(piece))
            while True:
                request.send(block)
        except OSError:
            pass
        return False
    return send


def trickle(request):
    """Header lines without end, a byte every 50 ms: never quiet for long."""
    try:
        request.send(b"HTTP/1.1 200 OK\r\n")
        while True:
            for byte in b"X-Wait: a little longer\r\n":
                request.send(bytes([byte]))
                time.sleep(0.05)
    except OSError:
        pass
    return False


def after(seconds, action):
    def act(request):
        time.sleep(seconds)
        return action(request)
    return act


def ipp_status(status, message=None):
    def send(request):
        operation = [attribute(TEXT, "status-message", message)] if message else []
        request.send(http_answer(ipp_answer(status, request.request_id, operation=operation)))
        return request.done()
    return send


def rejecting(request):
    printer = [attribute(BOOLEAN, "printer-is-accepting-jobs", b"\x00"),
               attribute(TEXT, "printer-state-message", "Out of paper; " + NASTY)]
    request.send(http_answer(ipp_answer(OK, request.request_id, printer=printer)))
    return request.done()


def kept_open(request):
    """A whole answer with its length, then the connection held open, whatever was asked."""
    request.send(http_answer(accepting(request.request_id)))
    hold(request.conn)
    return False


def no_length(request):
    """A whole answer, without Content-Length or chunks, on a connection left open."""
    request.send(http_answer(accepting(request.request_id), length=False))
    hold(request.conn)
    return False


def chunked(request):
    """A whole answer in small chunks."""
    request.send(CHUNKED_HEAD + chunks(accepting(request.request_id), 7) + b"0\r\n\r\n")
    return request.done()


def http_status(line, extra=b""):
    def send(request):
        request.send(b"HTTP/1.1 " + line + b"\r\nContent-Length: 0\r\n" + extra + b"\r\n")
        return request.done()
    return send


CHUNKED_HEAD = b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n" \
    b"Transfer-Encoding: chunked\r\n\r\n"
ENDLESS_IPP = struct.pack(">BBHI", 2, 0, OK, 1) + bytes([OPERATION_GROUP]) + \
    attribute(CHARSET, "attributes-charset", "utf-8") + attribute(TEXT, "x-padding", "x" * 200)
# One more value of the attribute before, again and again: a message that never ends.
MORE = attribute(TEXT, "", "x" * 200) * 300

# What each request gets, by case and by operation ("job" is Create-Job, Print-Job and
# Send-Document; anything not named is answered properly).
CASES = {
    "ready": {},
    "silent": {"check": silent},
    "chunked-negative": {"check": raw(CHUNKED_HEAD + b"2\r\nXY\r\n-6\r\n")},
    "chunked-minus-four": {"check": raw(CHUNKED_HEAD + b"2\r\nXY\r\n-4\r\n-4\r\n")},
    "chunked-overflow": {"check": endless(CHUNKED_HEAD + b"2\r\n\x02\x00\r\n" + b"F" * 24 + b"\r\n",
                                          b"\x00")},
    "endless-answer": {"check": endless(CHUNKED_HEAD + chunks(ENDLESS_IPP, len(ENDLESS_IPP)),
                                        chunks(MORE, len(MORE)))},
    "endless-headers": {"check": endless(b"HTTP/1.1 200 OK\r\n", b"X-Padding: aaaaaaaa\r\n")},
    "endless-error": {"check": endless(b"HTTP/1.1 500 Oops\r\nContent-Length: 99999999999\r\n\r\n",
                                       b"\x1b[2J")},
    "trickle": {"check": trickle},
    "slow": {"check": after(1.0, answer_ok)},
    "kept-open": {"check": kept_open},
    "no-length": {"check": no_length},
    "chunked": {"check": chunked},
    "control-text": {"check": ipp_status(NOT_POSSIBLE, "Printer on fire " + NASTY)},
    "long-message": {"check": ipp_status(NOT_POSSIBLE, ("Long " + NASTY) * 600)},
    "long-line": {"check": http_status(b"500 " + b"\x1b[2J" * 225000)},
    "rejecting": {"check": rejecting},
    "status-2000": {"check": ipp_status(0x2000)},
    "login": {"check": http_status(b"401 Unauthorized",
                                   b"WWW-Authenticate: Basic realm=\"CUPS\"\r\n")},
    "upgrade": {"check": http_status(b"426 Upgrade Required",
                                     b"Connection: Upgrade\r\nUpgrade: TLS/1.2\r\n")},
    "job-silent": {"job": silent},
    "document-silent": {"document": silent},
    "document-and-cancel-silent": {"document": silent, "cancel": silent},
    "no-create-job": {"create": ipp_status(OPERATION_NOT_SUPPORTED, "Create-Job is not here")},
    "refused": {"job": ipp_status(NOT_POSSIBLE, "Nope " + NASTY)},
}


def read_request(conn, pending):
    """One HTTP request: (method, resource, headers, body, rest) or None when the client went."""
    while b"\r\n\r\n" not in pending:
        data = conn.recv(65536)
        if not data or len(pending) > 1 << 16:
            return None
        pending += data
    head, pending = pending.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    method, resource, _ = (lines[0].split(" ") + ["", ""])[:3]
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return method, resource, headers, pending


def read_body(conn, headers, pending):
    if headers.get("expect", "").lower() == "100-continue":
        conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
    if headers.get("transfer-encoding", "").lower() == "chunked":
        body = b""
        while True:
            while b"\r\n" not in pending:
                pending += conn.recv(65536)
            size_line, pending = pending.split(b"\r\n", 1)
            size = int(size_line, 16)
            while len(pending) < size + 2:
                pending += conn.recv(65536)
            body, pending = body + pending[:size], pending[size + 2:]
            if size == 0:
                return body, pending
    length = int(headers.get("content-length", "0"))
    while len(pending) < length:
        data = conn.recv(65536)
        if not data:
            return None, b""
        pending += data
    return pending[:length], pending[length:]


def say(*words):
    print(*words, flush=True)


def serve(conn):
    pending = b""
    with conn:
        try:
            while True:
                request = read_request(conn, pending)
                if request is None:
                    return
                method, resource, headers, pending = request
                case = resource.rsplit("/", 1)[-1] if resource.startswith("/printers/") else ""
                if method == "OPTIONS" or "upgrade" in headers:
                    say("upgrade", case or resource)
                if method != "POST":
                    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
                    continue
                actions = CASES.get(case, {})
                body, pending = read_body(conn, headers, pending)
                parsed = parse_ipp(body or b"")
                if parsed is None:
                    return
                operation, request_id, attributes, document = parsed
                kind = OPERATION_NAMES.get(operation, "op-%x" % operation)
                job = struct.unpack(">i", attributes["job-id"])[0] if "job-id" in attributes else ""
                if kind in ("print", "document"):
                    detail = len(document)
                else:
                    detail = JOB_ID if kind == "create" else job
                say(kind, case, detail)
                action = actions.get(kind)
                if action is None and kind in ("create", "print", "document"):
                    action = actions.get("job")
                close = headers.get("connection", "").lower() == "close"
                if not (action or answer_ok)(Request(conn, operation, request_id, close)):
                    return
        except (OSError, ValueError):
            return


# ---- A slow server in front of a real one: each request is passed on, the page's (Send-Document,
# Print-Job) only after a while, as from a server that was stopped for that long.

def relay(conn, upstream, hold):
    """One request per connection, as the queue makes them."""
    with conn:
        try:
            request = read_request(conn, b"")
            if request is None:
                return
            method, resource, headers, pending = request
            body, _ = read_body(conn, headers, pending)
            parsed = parse_ipp(body or b"")
            if parsed is None:
                return
            kind = OPERATION_NAMES.get(parsed[0], "op-%x" % parsed[0])
            say("relay", kind)
            if kind in ("print", "document"):
                time.sleep(hold)
                say("released", kind)
            # Passed on whole, without the Expect that was answered here already.
            head = "%s %s HTTP/1.1\r\n" % (method, resource) + "".join(
                "%s: %s\r\n" % (name, value) for name, value in headers.items()
                if name not in ("expect", "content-length", "transfer-encoding", "connection"))
            head += "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)
            answer = b""
            with socket.create_connection(upstream) as server:
                server.sendall(head.encode("latin-1") + body)
                while True:
                    data = server.recv(65536)
                    if not data:
                        break
                    answer += data
            say("answered", kind, answer.split(b"\r\n", 1)[0].decode("latin-1"))
            conn.sendall(answer)
        except OSError:
            return


# ---- A name server that takes every question and answers none.

def silent_name_server():
    """On port 53 of a free address of 127.53.0.0/16 (printed first): a resolver takes no port."""
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for attempt in range(100):
        address = "127.53.%d.%d" % (random.randrange(256), random.randrange(1, 255))
        try:
            server.bind((address, 53))
            break
        except OSError:
            if attempt == 99:
                raise
    server.settimeout(300)
    say(address)
    try:
        while True:
            server.recvfrom(4096)
            say("name query")
    except (TimeoutError, socket.timeout):
        return 0


def main():
    args = sys.argv[1:]
    if args[:1] == ["--silent-name-server"]:
        return silent_name_server()
    handle, extra = serve, ()
    if args[:1] == ["--relay"]:
        host, _, port = args[1].rpartition(":")
        handle, extra = relay, ((host, int(port)), float(args[2]))
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    listener.settimeout(300)
    say(listener.getsockname()[1])
    try:
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=handle, args=(conn,) + extra, daemon=True).start()
    except (TimeoutError, socket.timeout):
        return 0
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
