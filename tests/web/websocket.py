"""A WebSocket client with nothing but Python's standard library, enough to
talk to a browser on this machine: text messages each way, the server's
pings answered, fragmented messages put together."""

import base64
import os
import socket
import struct
import threading
import urllib.parse


class WebSocketClosed(ConnectionError):
    pass


class WebSocket:
    """One connection to ws://host:port/path, opened at once."""

    def __init__(self, url, timeout=30):
        parts = urllib.parse.urlsplit(url)
        if parts.scheme != "ws":
            raise ValueError(f"{url}: only ws:// addresses")
        self._socket = socket.create_connection((parts.hostname, parts.port or 80), timeout=timeout)
        self._socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._write_lock = threading.Lock()
        self._buffer = b""
        key = base64.b64encode(os.urandom(16)).decode()
        path = parts.path or "/"
        request = (f"GET {path} HTTP/1.1\r\nHost: {parts.hostname}:{parts.port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self._socket.sendall(request.encode())
        head = self._read_until(b"\r\n\r\n")
        if not head.startswith(b"HTTP/1.1 101"):
            raise ConnectionError(f"{url}: the server refused the WebSocket: {head.splitlines()[0]!r}")
        # The reader waits for messages as long as it takes.
        self._socket.settimeout(None)

    def _read_until(self, end):
        while end not in self._buffer:
            chunk = self._socket.recv(1 << 16)
            if not chunk:
                raise WebSocketClosed("the connection closed during the handshake")
            self._buffer += chunk
        head, self._buffer = self._buffer.split(end, 1)
        return head

    def _read_exactly(self, count):
        while len(self._buffer) < count:
            chunk = self._socket.recv(max(1 << 16, count - len(self._buffer)))
            if not chunk:
                raise WebSocketClosed("the browser closed the connection")
            self._buffer += chunk
        data, self._buffer = self._buffer[:count], self._buffer[count:]
        return data

    def _send_frame(self, opcode, payload):
        # Every frame from a client is masked.
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            head = struct.pack("!BB", 0x80 | opcode, 0x80 | length)
        elif length < 1 << 16:
            head = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, length)
        else:
            head = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, length)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload)) if length < 4096 else \
            (int.from_bytes(payload, "little") ^ int.from_bytes((mask * (length // 4 + 1))[:length], "little")
             ).to_bytes(length, "little")
        with self._write_lock:
            self._socket.sendall(head + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def receive(self):
        """The next text message, as a str; WebSocketClosed once it closes."""
        message = b""
        while True:
            first, second = self._read_exactly(2)
            opcode, final = first & 0x0F, first & 0x80
            length = second & 0x7F
            if length == 126:
                length, = struct.unpack("!H", self._read_exactly(2))
            elif length == 127:
                length, = struct.unpack("!Q", self._read_exactly(8))
            payload = self._read_exactly(length)  # a server never masks
            if opcode == 0x8:
                raise WebSocketClosed("the browser closed the connection")
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode == 0xA:
                continue
            message += payload
            if final:
                return message.decode()

    def close(self):
        try:
            self._send_frame(0x8, b"")
        except OSError:
            pass
        try:
            self._socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._socket.close()
