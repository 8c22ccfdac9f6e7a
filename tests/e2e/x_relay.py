"""A relay between the game and a real X server that cuts the game off at a
chosen point of its start-up, as a display killed then would: the game
reaches the server through it at a display name of its own (TCP on
127.0.0.1, at a port the system picks), and every request the game sends is
read as it passes. At the first request that meets the cut, every connection
of the game is closed, the request unsent, and any new one is refused; or,
when asked to hold, nothing more goes either way until cut() is called.
"""

import select
import socket
import struct
import threading

# X's own port numbers: display N listens on 6000 + N.
X_TCP_BASE = 6000
# Opcodes of the core protocol.
CREATE_WINDOW = 1


class Connection:
    """One of the game's connections: what has come of its requests so far."""

    def __init__(self, client, server):
        self.client = client
        self.server = server
        self.pending = b""
        self.order = None        # "<" or ">", from the client's first byte
        self.setup_done = False  # the client's setup has gone through
        self.requests = 0


class XRelay:
    """at(opcode, index) is asked of each request after the connection's
    setup: index counts the game's requests over all its connections."""

    def __init__(self, server_display, at, hold=False):
        self.server_path = f"/tmp/.X11-unix/X{server_display.lstrip(':')}"
        self.at = at
        self.hold = hold
        self.held = threading.Event()
        self.cut_asked = False
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.display = f"127.0.0.1:{self.listener.getsockname()[1] - X_TCP_BASE}"
        self.connections = []
        self.requests = 0
        self.cut_at = None  # (opcode, index) of the request that met `at`
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def cut(self):
        """Cuts a game held."""
        self.cut_asked = True

    def close(self):
        self.stopping = True
        self.thread.join(timeout=5)
        self._close_all()
        self.listener.close()

    def _close_all(self):
        for connection in self.connections:
            for end in (connection.client, connection.server):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                end.close()
        self.connections = []

    def _run(self):
        while not self.stopping:
            if self.held.is_set():
                if self.cut_asked:
                    self._close_all()
                self._refuse_new()
                continue
            ends = [self.listener] + [end for c in self.connections for end in (c.client, c.server)]
            readable = select.select(ends, [], [], 0.05)[0]
            for end in readable:
                if end is self.listener:
                    self._accept()
                    continue
                connection = next((c for c in self.connections if end in (c.client, c.server)), None)
                if connection is None:
                    continue
                try:
                    data = end.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    self._drop(connection)
                elif end is connection.server:
                    connection.client.sendall(data)
                else:
                    self._from_client(connection, data)

    def _refuse_new(self):
        if select.select([self.listener], [], [], 0.05)[0]:
            self.listener.accept()[0].close()

    def _accept(self):
        client = self.listener.accept()[0]
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.connect(self.server_path)
        self.connections.append(Connection(client, server))

    def _drop(self, connection):
        self.connections.remove(connection)
        for end in (connection.client, connection.server):
            end.close()

    def _from_client(self, connection, data):
        connection.pending += data
        while True:
            size = self._next_size(connection)
            if size is None or len(connection.pending) < size:
                return
            unit, connection.pending = connection.pending[:size], connection.pending[size:]
            if not connection.setup_done:
                connection.setup_done = True
            else:
                opcode = unit[0]
                if self.at(opcode, self.requests):
                    self.cut_at = (opcode, self.requests)
                    self.cut_asked = self.cut_asked or not self.hold
                    self.held.set()
                    return
                self.requests += 1
            connection.server.sendall(unit)

    def _next_size(self, connection):
        """The size of the next whole unit the client sends: its setup, then
        one request at a time; None until enough has come to tell."""
        pending = connection.pending
        if not connection.setup_done:
            if len(pending) < 12:
                return None
            connection.order = "<" if pending[0:1] == b"l" else ">"
            name, data = struct.unpack(connection.order + "HH", pending[6:10])
            return 12 + (name + 3) // 4 * 4 + (data + 3) // 4 * 4
        if len(pending) < 4:
            return None
        length = struct.unpack(connection.order + "H", pending[2:4])[0]
        if length != 0:
            return length * 4
        # BIG-REQUESTS: the length in four more bytes.
        if len(pending) < 8:
            return None
        return struct.unpack(connection.order + "I", pending[4:8])[0] * 4
