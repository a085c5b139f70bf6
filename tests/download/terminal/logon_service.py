#!/usr/bin/env python3
# A service behind the modem for the logon-script tests: on 127.0.0.1 it
# asks "login:" and "Password:", writes what it was given into the log
# file and answers "Welcome" and "READY". usage: logon_service.py PORTFILE LOGFILE
import socket
import sys

port_file, log_file = sys.argv[1], sys.argv[2]
srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(1)
with open(port_file + ".tmp", "w") as f:
    f.write(str(srv.getsockname()[1]))
import os
os.rename(port_file + ".tmp", port_file)


def read_line(conn):
    data = b""
    while not data.endswith(b"\r"):
        b = conn.recv(1)
        if not b:
            return None
        data += b
    return data[:-1].decode("latin-1")


conn, _ = srv.accept()
conn.sendall(b"Service 7 ready\r\nlogin: ")
user = read_line(conn)
conn.sendall(b"\r\nPassword: ")
password = read_line(conn)
with open(log_file, "w") as f:
    f.write("user=%s\npassword=%s\n" % (user, password))
conn.sendall(b"\r\nWelcome %s\r\nREADY\r\n" % (user or "").encode("latin-1"))
try:
    while conn.recv(256):
        pass
except OSError:
    pass
