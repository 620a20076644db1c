#!/usr/bin/python3
"""An FTP server for tests, on 127.0.0.1.

Normal mode (pyftpdlib): users with home folders, passive ports, an optional
masquerade address and a throttled data rate. Scripted mode (--script FILE):
a greeting and a raw reply per command word, for replies no real server gives.
In scripted mode a reply "@passive" opens a data port and announces it, and
"@endless" sends a long line without line feed. Every received command line is
appended to the command log (passwords masked).
"""
import argparse
import json
import os
import socket
import sys
import threading


def log_command(path, line):
    if line.upper().startswith("PASS "):
        line = "PASS ****"
    with open(path, "a") as log:
        log.write(line + "\n")


def serve_pyftpdlib(args):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
    from pyftpdlib.servers import FTPServer

    authorizer = DummyAuthorizer()
    for user in args.user:
        name, password, home = user.split(":", 2)
        authorizer.add_user(name, password, home, perm="elr")

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            log_command(args.log, line)
            return FTPHandler.pre_process_command(self, line, cmd, arg)

    Handler.authorizer = authorizer
    # A refused login is answered at once, not after pyftpdlib's 3 s pause.
    Handler.auth_failed_timeout = 0.05
    if args.passive_ports:
        first, last = (int(p) for p in args.passive_ports.split("-"))
        Handler.passive_ports = range(first, last + 1)
    if args.masquerade:
        Handler.masquerade_address = args.masquerade
    if args.throttle:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        Handler.dtp_handler = dtp
    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.serve_forever()


class ScriptedSession(threading.Thread):
    def __init__(self, connection, script, log):
        super().__init__(daemon=True)
        self.connection = connection
        self.script = script
        self.log = log
        self.data = None

    def send(self, text):
        self.connection.sendall(text.encode("latin-1"))

    def passive(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        self.data = listener
        self.send("227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (port // 256, port % 256))

    def serve_data(self):
        listener, self.data = self.data, None
        if listener is None:
            return
        connection, _ = listener.accept()
        connection.sendall(self.script.get("data", "").encode("latin-1"))
        connection.close()
        listener.close()

    def run(self):
        self.send(self.script.get("greeting", "220 scripted\r\n"))
        pending = b""
        while True:
            chunk = self.connection.recv(4096)
            if not chunk:
                return
            pending += chunk
            while b"\n" in pending:
                raw, pending = pending.split(b"\n", 1)
                line = raw.decode("latin-1").rstrip("\r")
                log_command(self.log, line)
                word = line.split(" ", 1)[0].upper()
                reply = self.script.get("commands", {}).get(word, "500 unknown\r\n")
                if reply == "@passive":
                    self.passive()
                elif reply == "@endless":
                    self.send("220 " + "x" * (128 * 1024))
                elif reply != "@silent":
                    self.send(reply)
                if word in ("RETR", "NLST"):
                    threading.Thread(target=self.serve_data, daemon=True).start()


def serve_script(args):
    with open(args.script) as source:
        script = json.load(source)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(4)
    while True:
        connection, _ = listener.accept()
        ScriptedSession(connection, script, args.log).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--user", action="append", default=[], help="name:password:home")
    parser.add_argument("--passive-ports", help="first-last; any free port without it")
    parser.add_argument("--masquerade")
    parser.add_argument("--throttle", type=int, default=0, help="bytes per second")
    parser.add_argument("--script")
    args = parser.parse_args()
    open(args.log, "w").close()
    if args.script:
        serve_script(args)
    else:
        serve_pyftpdlib(args)


if __name__ == "__main__":
    sys.exit(main())
