#!/usr/bin/env python3
"""The SMTP server of the mail tests: aiosmtpd on a port of its own.

    smtp_peer.py OUT [--host H] [--auth USER:PASSWORD] [--refuse RCPT]...
                     [--tls starttls|smtps --cert PEM --key PEM]
                     [--close-in-data]

Listens on a free port of H (default 127.0.0.1) and writes the port to
OUT/port when it is ready. Each accepted message goes to OUT/msg-N.eml (the
message as received, dots unstuffed) and OUT/msg-N.env (MAIL FROM, then one
RCPT per line). OUT/transcript.txt gets one line per event: "CONNECT", then
"C <tls> <line>" for every line from the client and "S <tls> <line>" for
every reply, <tls> 1 once the line travels inside TLS.
"""

import argparse
import asyncio
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

args = None
counter = 0


def append(line):
    with open(os.path.join(args.out, "transcript.txt"), "a", encoding="utf-8", errors="replace") as f:
        f.write(line + "\n")


def write_atomic(name, data):
    path = os.path.join(args.out, name)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


class Peer(SMTP):
    def under_tls(self):
        return self._tls_protocol is not None or (
            self.transport is not None and self.transport.get_extra_info("ssl_object") is not None)

    def connection_made(self, transport):
        if self._original_transport is None:
            append("CONNECT")
        super().connection_made(transport)

    def data_received(self, data):
        tls = "1" if self.under_tls() else "0"
        for line in data.decode("latin-1").splitlines():
            append("C " + tls + " " + line)
        super().data_received(data)

    async def push(self, status):
        text = status if isinstance(status, str) else status.decode("latin-1")
        append("S " + ("1" if self.under_tls() else "0") + " " + text)
        await super().push(status)


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in args.refuse:
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global counter
        if args.close_in_data:
            server.transport.abort()
            return "250 OK"
        counter += 1
        write_atomic("msg-%d.eml" % counter, envelope.content)
        write_atomic("msg-%d.env" % counter,
                     ("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n").encode())
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    if not isinstance(auth_data, LoginPassword):
        return AuthResult(success=False, handled=False)
    user, _, password = args.auth.partition(":")
    ok = auth_data.login.decode() == user and auth_data.password.decode() == password
    return AuthResult(success=ok, handled=False)


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--auth")
    p.add_argument("--refuse", action="append", default=[])
    p.add_argument("--tls", choices=["starttls", "smtps"])
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--close-in-data", action="store_true")
    args = p.parse_args()

    context = None
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    kwargs = dict(hostname="peer.test", timeout=30)
    if args.tls == "starttls":
        kwargs.update(tls_context=context, require_starttls=True)
    if args.auth:
        # STARTTLS: aiosmtpd itself refuses AUTH before TLS. SMTPS and plain
        # loopback: the client decides.
        kwargs.update(authenticator=authenticator, auth_required=True,
                      auth_require_tls=args.tls == "starttls")

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        lambda: Peer(Handler(), loop=loop, **kwargs), args.host, 0,
        ssl=context if args.tls == "smtps" else None))
    port = server.sockets[0].getsockname()[1]
    write_atomic("port", str(port).encode())

    # A test that dies without stopping its peer: the peer goes too.
    parent = os.getppid()

    def watch_parent():
        if os.getppid() != parent:
            loop.stop()
        else:
            loop.call_later(0.5, watch_parent)

    loop.call_later(0.5, watch_parent)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
