#!/usr/bin/env python3
"""A scale on the network for the CLI tests: a TCP server on 127.0.0.1 that
streams a frame to each connection, answers a polled dialect's request, or
stays silent; it runs a command with the server's HOST:PORT in place of
each @ADDRESS@ among its words, prints the command's output with the
address written <address> (its port differs from run to run), and exits
with the command's status.

  tcp-scale.py --stream FRAME -- COMMAND...   FRAME (escapes \\r \\n) every 50 ms
  tcp-scale.py --answer REQUEST REPLY -- COMMAND...   REPLY to each REQUEST
  tcp-scale.py --silent -- COMMAND...
"""
import socket
import subprocess
import sys
import threading


def unescaped(text):
    return text.encode().decode("unicode_escape").encode("latin-1")


def serve(client, mode, args):
    client.settimeout(0.05)
    pending = b""
    try:
        while True:
            if mode == "--stream":
                client.sendall(unescaped(args[0]))
            try:
                data = client.recv(256)
                if not data:
                    return
                pending += data
            except socket.timeout:
                continue
            if mode == "--answer":
                request = unescaped(args[0])
                while request in pending:
                    pending = pending[pending.index(request) + len(request):]
                    client.sendall(unescaped(args[1]))
    except OSError:
        return
    finally:
        client.close()


def main():
    split = sys.argv.index("--")
    mode, args, command = sys.argv[1], sys.argv[2:split], sys.argv[split + 1:]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    address = "127.0.0.1:%d" % server.getsockname()[1]

    def accept():
        while True:
            client, _ = server.accept()
            threading.Thread(target=serve, args=(client, mode, args),
                             daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    run = subprocess.run([word.replace("@ADDRESS@", address)
                          for word in command], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    sys.stdout.write(run.stdout.decode("utf-8", "replace")
                     .replace(address, "<address>"))
    sys.stderr.write(run.stderr.decode("utf-8", "replace")
                     .replace(address, "<address>"))
    sys.exit(run.returncode)


main()
