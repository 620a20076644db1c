#!/usr/bin/python3
"""A WebSocket echo server for tests, on 127.0.0.1 (python3-websockets).

Echoes every message with its kind (text or binary). The text "big:N" is
answered with one binary message of N bytes. With --basic name:password it
asks for Basic authorization; with --certificate and --key it speaks TLS.
The log gets, per handshake, "HANDSHAKE <path>" and one "HEADER name: value"
line per field, and "CLOSE <code>" when a connection ends.
"""
import argparse
import asyncio
import ssl
import sys

import websockets
from websockets.legacy.auth import BasicAuthWebSocketServerProtocol
from websockets.legacy.server import WebSocketServerProtocol


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--basic", help="name:password")
    parser.add_argument("--certificate")
    parser.add_argument("--key")
    args = parser.parse_args()
    log = open(args.log, "w", buffering=1)

    base = BasicAuthWebSocketServerProtocol if args.basic else WebSocketServerProtocol

    class Protocol(base):
        async def process_request(self, path, headers):
            log.write("HANDSHAKE %s\n" % path)
            for name, value in headers.raw_items():
                log.write("HEADER %s: %s\n" % (name, value))
            return await super().process_request(path, headers)

    extra = {}
    if args.basic:
        name, password = args.basic.split(":", 1)
        extra = {"realm": "cam", "check_credentials": None}

        async def check(user, secret):
            return user == name and secret == password

        extra["check_credentials"] = check

    async def echo(ws, path=None):
        try:
            async for message in ws:
                if isinstance(message, str) and message.startswith("big:"):
                    await ws.send(bytes(int(message[4:])))
                else:
                    await ws.send(message)
        except websockets.ConnectionClosed:
            pass
        log.write("CLOSE %s\n" % ws.close_code)

    context = None
    if args.certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.certificate, args.key)

    async def serve():
        async with websockets.serve(echo, "127.0.0.1", args.port, ssl=context, max_size=None,
                                    create_protocol=lambda *a, **k: Protocol(*a, **k, **extra)):
            await asyncio.Future()

    asyncio.run(serve())


if __name__ == "__main__":
    sys.exit(main())
