# A local SMTP server for the e-mail tests, on aiosmtpd. It listens on 127.0.0.1 on a free port,
# prints "READY <port>" once it accepts connections, and records into the folder given:
#   events.log   one line per event: CONNECT, EHLO <name>, AUTH <mechanism>, LOGIN-OK <user>,
#                LOGIN-FAILED <user>, MAIL <from>, RCPT <to>, DATA-HELD <n>, DATA
#   msg-<n>.eml  each accepted message as received (line breaks as sent)
# --hold n[,n...] holds the DATA of those messages (numbered from 1 as their DATA arrives) before
# answering it: the server records "DATA-HELD <n>", prints "HELD <n>" and goes on with that message
# once "RELEASE <n>" comes on its standard input, so a test acts while exactly that message is in
# transfer and no other message waits. End of input lets every held message go and stops the server.
# Modes: plain, tls (TLS from the first byte), starttls (STARTTLS offered, required before AUTH),
# authnotls (AUTH offered without TLS), silent (accepts connections, never greets).
import argparse
import asyncio
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult

parser = argparse.ArgumentParser()
parser.add_argument("--dir", required=True)
parser.add_argument("--mode", default="plain")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--hold", default="")  # numbers of the messages whose DATA waits for RELEASE
args = parser.parse_args()

counter = [0]
arrivals = [0]
held = {}  # message number -> asyncio.Event set by "RELEASE <n>"
for number in filter(None, args.hold.split(",")):
    held[int(number)] = None


def record(line):
    with open(os.path.join(args.dir, "events.log"), "a", encoding="utf-8") as f:
        f.write(line + "\n")


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        record("EHLO " + hostname)
        session.host_name = hostname
        return responses

    async def handle_MAIL(self, server, session, envelope, address, options):
        record("MAIL " + address)
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        record("RCPT " + address)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        arrivals[0] += 1
        number = arrivals[0]
        if number in held:
            if held[number] is None:
                held[number] = asyncio.Event()
            record("DATA-HELD %d" % number)
            print("HELD %d" % number, flush=True)
            await held[number].wait()
        counter[0] += 1
        path = os.path.join(args.dir, "msg-%d.eml" % counter[0])
        with open(path + ".part", "wb") as f:
            f.write(envelope.original_content)
        os.replace(path + ".part", path)
        record("DATA")
        return "250 Message accepted"


def authenticate(server, session, envelope, mechanism, auth_data):
    user = auth_data.login.decode("utf-8", "replace") if auth_data.login else ""
    password = auth_data.password.decode("utf-8", "replace") if auth_data.password else ""
    if user == args.user and password == args.password:
        record("LOGIN-OK " + user)
        return AuthResult(success=True)
    record("LOGIN-FAILED " + user)
    return AuthResult(success=False, handled=False)


class RecordingSMTP(SMTP):
    def connection_made(self, transport):
        record("CONNECT")
        super().connection_made(transport)

    async def smtp_AUTH(self, arg):
        record("AUTH " + (arg.split()[0].upper() if arg else ""))
        return await super().smtp_AUTH(arg)


class Silent(asyncio.Protocol):
    def connection_made(self, transport):
        record("CONNECT")
        self.transport = transport


def tls_context():
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    return context


def release(number):
    if held.get(number) is None:
        held[number] = asyncio.Event()  # released before its DATA came: it does not wait
    held[number].set()


def read_commands(loop, stop, pending):
    data = os.read(sys.stdin.fileno(), 4096)
    if not data:
        loop.remove_reader(sys.stdin.fileno())
        for number in list(held):
            release(number)
        stop.set()
        return
    pending += data
    while b"\n" in pending:
        line, _, rest = bytes(pending).partition(b"\n")
        pending[:] = rest
        words = line.decode("ascii", "replace").split()
        if len(words) == 2 and words[0] == "RELEASE" and words[1].isdigit():
            release(int(words[1]))


async def main():
    loop = asyncio.get_running_loop()
    handler = Handler()
    if args.mode == "silent":
        factory, server_ssl = Silent, None
    else:
        options = dict(authenticator=authenticate, auth_require_tls=True, hostname="testsmtp")
        server_ssl = None
        if args.mode == "tls":
            server_ssl = tls_context()
            options["auth_require_tls"] = False  # the connection is TLS from the first byte
        elif args.mode == "starttls":
            options["tls_context"] = tls_context()
        elif args.mode == "authnotls":
            options["auth_require_tls"] = False

        def factory():
            return RecordingSMTP(handler, **options)
    # asyncio's own socket: it sets TCP_NODELAY on each connection, so that a reply written in
    # several lines (EHLO's) does not wait for the client's delayed acknowledgement.
    server = await loop.create_server(factory, "127.0.0.1", 0, ssl=server_ssl)
    stop = asyncio.Event()
    loop.add_reader(sys.stdin.fileno(), read_commands, loop, stop, bytearray())
    print("READY %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await stop.wait()


asyncio.run(main())
