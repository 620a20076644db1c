#!/usr/bin/python3
"""The motion metadata stream of the simulated Dynacolor device: TCP port 5656 (or --port) on --address.

The script (a JSON file) is a list of sessions, one per accepted connection, in order; each is a list of steps:
  {"send": text}      the bytes of the text (the values and "$" separators, or a value split over two sends),
  {"sleep": seconds}  a pause (a silence when it is long),
  {"close": true}     the end of this connection.
A session that runs out of steps keeps its connection open and silent. Connections beyond the sessions are
closed at once. The program ends after --lifetime seconds whatever it is doing, and prints "ready" once it
listens and "connection N" for each connection.
"""
import argparse
import json
import socket
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--address", required=True)
parser.add_argument("--port", type=int, default=5656)
parser.add_argument("--script", required=True)
parser.add_argument("--lifetime", type=float, default=60)
args = parser.parse_args()
with open(args.script) as f:
    sessions = json.load(f)

deadline = time.monotonic() + args.lifetime
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind((args.address, args.port))
listener.listen(4)
listener.settimeout(0.2)
print("ready", flush=True)


def run(connection, steps):
    with connection:
        for step in steps:
            if time.monotonic() >= deadline:
                return
            if "send" in step:
                connection.sendall(step["send"].encode("latin-1"))
            elif "sleep" in step:
                time.sleep(min(float(step["sleep"]), max(0.0, deadline - time.monotonic())))
            elif step.get("close"):
                return
        while time.monotonic() < deadline:
            time.sleep(0.1)


count = 0
while time.monotonic() < deadline:
    try:
        connection, _ = listener.accept()
    except socket.timeout:
        continue
    count += 1
    print("connection %d" % count, flush=True)
    if count > len(sessions):
        connection.close()
        continue
    threading.Thread(target=run, args=(connection, sessions[count - 1]), daemon=True).start()
listener.close()
sys.exit(0)
