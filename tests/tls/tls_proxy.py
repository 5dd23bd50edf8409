"""A loopback TLS front for the tests' HTTP server, with python3's ssl module.

tls_proxy.py BACKEND_PORT PORTS_FILE ALIVE_FILE CERT:KEY...

Listens on 127.0.0.1 once per certificate, each on a port of its own, and writes the ports,
one a line in the order given, to PORTS_FILE once all listen. Every connection whose
handshake succeeds is piped to 127.0.0.1:BACKEND_PORT, byte for byte both ways; a client
that refuses the certificate reaches nothing. Ends once ALIVE_FILE is gone, or after a
quarter of an hour.
"""
import os
import socket
import ssl
import sys
import threading
import time


def pipe(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    for end in (source, target):
        try:
            end.close()
        except OSError:
            pass


def serve(connection, context, backend_port):
    try:
        connection.settimeout(30)
        secure = context.wrap_socket(connection, server_side=True)
        secure.settimeout(None)
    except (OSError, ssl.SSLError):
        connection.close()
        return
    backend = socket.create_connection(("127.0.0.1", backend_port))
    threading.Thread(target=pipe, args=(secure, backend), daemon=True).start()
    pipe(backend, secure)


def listen(certificate, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    return listener, context


def accept(listener, context, backend_port):
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, context, backend_port),
                         daemon=True).start()


def main():
    backend_port, ports_file, alive_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    listeners = [listen(*pair.split(":", 1)) for pair in sys.argv[4:]]
    for listener, context in listeners:
        threading.Thread(target=accept, args=(listener, context, backend_port),
                         daemon=True).start()
    partial = ports_file + ".part"
    with open(partial, "w") as out:
        out.write("".join("%d\n" % listener.getsockname()[1] for listener, _ in listeners))
    os.replace(partial, ports_file)
    deadline = time.monotonic() + 900
    while os.path.exists(alive_file) and time.monotonic() < deadline:
        time.sleep(0.2)
    os._exit(0)


if __name__ == "__main__":
    main()
