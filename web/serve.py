"""Serves a folder of static files on 127.0.0.1, for playing Moonline's page
locally and for its tests. Only the loopback address: nothing outside this
machine reaches it.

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

    def send_head(self):
        # A file the browser already has, unchanged, costs a 304: the
        # browser keeps what it downloaded and asks each time whether it
        # still holds (its ETag, from the file's time and size).
        self._etag = None
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        if os.path.isfile(path):
            stat = os.stat(path)
            self._etag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}"'
            asked = [tag.strip() for tag in self.headers.get("If-None-Match", "").split(",")]
            if self._etag in asked or "*" in asked:
                self.send_response(http.HTTPStatus.NOT_MODIFIED)
                self.end_headers()
                return None
        return super().send_head()

    def end_headers(self):
        # The browser may keep every file, but checks it on each load, so a
        # new build shows at once.
        self.send_header("Cache-Control", "no-cache")
        if self._etag is not None:
            self.send_header("ETag", self._etag)
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if self.server.verbose:
            super().log_message(format, *args)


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
