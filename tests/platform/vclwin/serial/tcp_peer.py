#!/usr/bin/env python3
"""A loopback TCP peer for the socket line's tests.

    tcp_peer.py MODE PORTFILE

Listens on 127.0.0.1 (a free port, written to PORTFILE once it listens),
takes one connection and then, by MODE:
  hold   sends "hello" and keeps the connection until killed
  close  waits for a byte, sends "bye" and closes in order
  reset  waits for a byte, then closes with a reset (linger 0)
  echo   sends back what arrives
  logon  sends "login: ", waits for a line, sends "password: ", waits for
         a line, then "welcome\\r\\n" and the data "DATA 1 2 3\\r\\n"
"""
import os
import socket
import struct
import sys


def main():
    mode, portfile = sys.argv[1], sys.argv[2]
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    tmp = portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(s.getsockname()[1]))
    os.rename(tmp, portfile)
    c, _ = s.accept()
    if mode == "hold":
        c.sendall(b"hello")
        while c.recv(4096):
            pass
    elif mode == "close":
        c.recv(1)
        c.sendall(b"bye")
        c.close()
    elif mode == "reset":
        c.recv(1)
        c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        c.close()
    elif mode == "echo":
        while True:
            b = c.recv(65536)
            if not b:
                break
            c.sendall(b)
    elif mode == "logon":
        f = c.makefile("rb")
        c.sendall(b"login: ")
        f.readline()
        c.sendall(b"password: ")
        f.readline()
        c.sendall(b"welcome\r\nDATA 1 2 3\r\n")
        while c.recv(4096):
            pass


if __name__ == "__main__":
    main()
