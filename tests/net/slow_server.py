"""Servers that hold a transfer up, for the tests of the transfers' time limits.

Usage: slow_server.py MODE

Listens on 127.0.0.1 at a port the system picks and prints that port on one line once it is
listening. MODE is how each connection is treated:

  trickle-http   answers any request at once with a header promising a megabyte, then sends
                 the body at two bytes a second
  trickle-ftp    greets as an FTP server would, then sends the rest of an endless greeting at
                 two bytes a second, never finishing a reply
  silent         takes the connection and never sends a byte
  redirect-file  answers any request at once with a redirect to a local file, file:///etc/passwd

Runs until it is killed.
"""

import socket
import sys
import threading
import time

TRICKLE_PAUSE = 0.5  # one byte each time: two bytes a second


def trickle(connection, head, body):
    try:
        connection.sendall(head)
        while True:
            for byte in body:
                connection.sendall(bytes([byte]))
                time.sleep(TRICKLE_PAUSE)
    except OSError:
        pass
    finally:
        connection.close()


def answer(connection, reply):
    try:
        connection.recv(4096)
        connection.sendall(reply)
    except OSError:
        pass
    finally:
        connection.close()


def hold(connection):
    try:
        while connection.recv(4096):
            pass
    except OSError:
        pass
    finally:
        connection.close()


def serve(mode, server):
    print(server.getsockname()[1], flush=True)
    while True:
        connection, _ = server.accept()
        if mode == "trickle-http":
            head = (b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                    b"Content-Length: 1048576\r\n\r\n")
            work = (trickle, (connection, head, b"0123456789"))
        elif mode == "redirect-file":
            head = (b"HTTP/1.0 302 Found\r\nLocation: file:///etc/passwd\r\n"
                    b"Content-Length: 0\r\n\r\n")
            work = (answer, (connection, head))
        elif mode == "trickle-ftp":
            work = (trickle, (connection, b"220-", b"welcome, slowly "))
        else:
            work = (hold, (connection,))
        threading.Thread(target=work[0], args=work[1], daemon=True).start()


def main():
    mode = sys.argv[1]
    if mode not in ("trickle-http", "trickle-ftp", "silent", "redirect-file"):
        sys.exit(f"unknown mode {mode}")
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen()
    try:
        serve(mode, server)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
