"""Serves a folder of static files on 127.0.0.1, for playing Moonline's page
locally and for its tests. Only the loopback address: nothing outside this
machine reaches it. A file with a compressed copy beside it (name.gz, as
the build makes them) goes out as that copy, Content-Encoding: gzip, to a
browser that takes it.

    python3 web/serve.py FOLDER [PORT]      (PORT 0: any free port)
"""
import functools
import http
import http.server
import os
import sys
import threading


class PageHandler(http.server.SimpleHTTPRequestHandler):
    # The browser compiles moonline.wasm as it downloads only when it comes
    # as application/wasm.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".sf2": "application/octet-stream",
                      ".mid": "audio/midi", ".webmanifest": "application/manifest+json"}

    _etag = None
    _gzipped = None

    def send_head(self):
        # A file the browser already has, unchanged, costs a 304: the
        # browser keeps what it downloaded and asks each time whether it
        # still holds (its ETag, from the file's time and size).
        self._etag = None
        self._gzipped = None
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        if os.path.isfile(path):
            # The build leaves a compressed copy beside each file that
            # compresses (name.gz): a browser that takes gzip gets it, as
            # from a web server set up to send such copies.
            sent = path
            if fresh_copy(path) and takes_gzip(self.headers.get("Accept-Encoding", "")):
                sent = self._gzipped = path + ".gz"
            stat = os.stat(sent)
            self._etag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}{"-gzip" if self._gzipped else ""}"'
            asked = [tag.strip() for tag in self.headers.get("If-None-Match", "").split(",")]
            if self._etag in asked or "*" in asked:
                self.send_response(http.HTTPStatus.NOT_MODIFIED)
                self.end_headers()
                return None
            if self._gzipped:
                return self.send_gzipped(path)
        return super().send_head()

    def send_gzipped(self, path):
        f = open(self._gzipped, "rb")
        try:
            stat = os.fstat(f.fileno())
            self.send_response(http.HTTPStatus.OK)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(stat.st_size))
            self.send_header("Last-Modified", self.date_time_string(stat.st_mtime))
            self.end_headers()
            return f
        except BaseException:
            f.close()
            raise

    def end_headers(self):
        # The browser may keep every file, but checks it on each load, so a
        # new build shows at once. Its answer depends on whether the
        # browser takes gzip.
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        if self._etag is not None:
            self.send_header("ETag", self._etag)
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if self.server.verbose:
            super().log_message(format, *args)


def fresh_copy(path):
    """Whether path has a compressed copy beside it made since it was last
    written: a file written anew over the build's goes out as it is."""
    try:
        return os.stat(path + ".gz").st_mtime_ns >= os.stat(path).st_mtime_ns
    except OSError:
        return False


def takes_gzip(accept_encoding):
    """Whether an Accept-Encoding header takes gzip (not refused with q=0)."""
    for item in accept_encoding.split(","):
        name, _, params = item.strip().partition(";")
        if name.strip().lower() in ("gzip", "*"):
            q = params.strip()
            return not (q.startswith("q=") and float(q[2:] or 0) == 0)
    return False


def make_server(folder, port=0, verbose=False, handler_class=PageHandler):
    """A server for folder on 127.0.0.1:port, not yet serving."""
    handler = functools.partial(handler_class, directory=str(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    server.verbose = verbose
    return server


def serve_in_background(folder, handler_class=PageHandler):
    """Serves folder on a free port from a thread; returns (server, url)."""
    server = make_server(folder, handler_class=handler_class)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    server = make_server(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 8000, verbose=True)
    print(f"Moonline: open http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
