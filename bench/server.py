"""The bench's loopback HTTP server: serves the files of one folder on 127.0.0.1, with
paths looked up in lower case, and appends every request's path to a log, one a line.

    server.py FOLDER PORT_FILE LOG_FILE

Writes the port it listens on to PORT_FILE. Ends when its parent process is gone or
after an hour at most, so that it never outlives the bench that started it.
"""

import http.server
import os
import sys
import threading
import time

LIFETIME_SECONDS = 3600


def main():
    folder, port_file, log_file = sys.argv[1:4]
    log = open(log_file, "a", buffering=1)
    log_lock = threading.Lock()

    class Handler(http.server.SimpleHTTPRequestHandler):
        # Keep-alive, as a production server would offer it; without Nagle's delay, which
        # would hold back every response sent in more than one write.
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def translate_path(self, path):
            # Manifest URLs may differ in letter case and still name one manifest.
            return super().translate_path(path.lower())

        def send_head(self):
            with log_lock:
                log.write(self.path + "\n")
            return super().send_head()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)

    parent = os.getppid()
    deadline = time.monotonic() + LIFETIME_SECONDS

    def watch():
        while os.getppid() == parent and time.monotonic() < deadline:
            time.sleep(0.5)
        server.shutdown()

    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main()
