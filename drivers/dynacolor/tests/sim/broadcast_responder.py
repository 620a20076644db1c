#!/usr/bin/python3
"""The broadcast side of the simulated Dynacolor device.

Binds 0.0.0.0:6666; every datagram equal to --probe gets Base64(signature + bit-inverted CSV body) unicast to the
sender's address at port 6667. It prints "ready" once bound and "probe <address>" per probe. It sends at most
1,000 answers and ends after --lifetime seconds.

Faults: --nul-junk puts a NUL and junk after the text, --bad-base64 sends a text that is no Base64, --fields N cuts
the body to N fields, --port sets field 5 as given (any text), --flood N answers each probe N times, --pace S
seconds apart.
"""
import argparse
import base64
import select
import socket
import sys
import time

MAX_ANSWERS = 1000

parser = argparse.ArgumentParser()
parser.add_argument("--probe", required=True)
parser.add_argument("--signature", required=True, help="the 10 signature bytes as text")
parser.add_argument("--model", default="NH063")
parser.add_argument("--address", required=True)
parser.add_argument("--port", default="80")
parser.add_argument("--mac", default="00:11:22:33:44:55")
parser.add_argument("--fields", type=int, default=10)
parser.add_argument("--nul-junk", action="store_true")
parser.add_argument("--bad-base64", action="store_true")
parser.add_argument("--flood", type=int, default=1)
parser.add_argument("--pace", type=float, default=0.0)
parser.add_argument("--lifetime", type=float, default=30.0)
args = parser.parse_args()


def answer():
    fields = ["DYN", args.model, "x", "x", args.address, args.port, "x", "x", "x", args.mac]
    body = ",".join(fields[:args.fields]).encode("latin-1")
    inverted = bytes(255 - b for b in body)
    text = base64.b64encode(args.signature.encode("latin-1") + inverted)
    if args.bad_base64:
        text = b"!!not base64!!"
    if args.nul_junk:
        text += b"\0junk after the text"
    return text


sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
sock.bind(("0.0.0.0", 6666))
print("ready", flush=True)
deadline = time.monotonic() + args.lifetime
sent = 0
while sent < MAX_ANSWERS:
    left = deadline - time.monotonic()
    if left <= 0:
        break
    readable, _, _ = select.select([sock], [], [], left)
    if not readable:
        continue
    data, sender = sock.recvfrom(2048)
    if data != args.probe.encode("latin-1"):
        continue
    print("probe", sender[0], flush=True)
    for i in range(args.flood):
        if sent >= MAX_ANSWERS:
            break
        sock.sendto(answer(), (sender[0], 6667))
        sent += 1
        if args.pace > 0 and i + 1 < args.flood:
            time.sleep(args.pace)
sys.exit(0)
