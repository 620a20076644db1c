#!/usr/bin/python3
"""The simulated camera's loudspeaker: records the datagrams that arrive on the announced audio port.

Usage: talkback_receiver.py --address A --port P [--lifetime S] [--count N]
Prints "ready" once bound, then one line per datagram:
  "packet <seconds since the first> <payload type> <sequence> <time stamp> <payload bytes> <payload hex>"
for an RTP datagram (version 2, 12-byte header), "datagram <seconds> <bytes>" for anything else. It ends after the
lifetime (60 s) or the count (2000 datagrams), whichever comes first.
"""
import argparse
import socket
import struct
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--address", required=True)
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--lifetime", type=float, default=60.0)
parser.add_argument("--count", type=int, default=2000)
options = parser.parse_args()

receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
receiver.bind((options.address, options.port))
print("ready", flush=True)
end = time.monotonic() + options.lifetime
first = None
for _ in range(options.count):
    left = end - time.monotonic()
    if left <= 0:
        break
    receiver.settimeout(left)
    try:
        data = receiver.recv(65536)
    except socket.timeout:
        break
    now = time.monotonic()
    if first is None:
        first = now
    if len(data) >= 12 and data[0] >> 6 == 2:
        _, marker_type, sequence, stamp, _ = struct.unpack("!BBHII", data[:12])
        print("packet %.6f %d %d %d %d %s" % (now - first, marker_type & 0x7F, sequence, stamp, len(data) - 12,
                                               data[12:].hex()), flush=True)
    else:
        print("datagram %.6f %d" % (now - first, len(data)), flush=True)
sys.exit(0)
