#!/usr/bin/python3 -S
"""The CGI side of the simulated Dynacolor device: lighttpd hands every ".cgi" request to this one dispatcher over
SCGI. lighttpd starts it once, its listening socket on standard input, and it answers each connection on a thread of
its own, so a request costs no interpreter start; it ends with lighttpd.

It answers from the world file "world.json" beside the document root and logs each request line to
"requests.log" there. The world holds
  "parameters": the parameter lines without "root." ("Network.RTSP.Port=8554", ...),
  "identityRoot": the CGI root ("/cgi-bin" or "/siqura-cgi") that answers the Brand and firmware groups,
  "paths": per script path or whole request target: {"status": 302 | 401 | 404 | ..., "body": text, "delay": s}.
"param.cgi?action=list" lists the lines of the groups asked for (all without a group); "action=update" answers
"OK"; any other script answers an empty 200.
Settings and audio:
  "action=update" writes every field into "parameters" (a new line, or the value of the line of that name);
  "lineEnd": what ends each listed line ("\n" by default; "\r\n" as some firmware sends);
  "tvsystem.cgi?tvsystem=N" stores "TVSystem=N" and, with "tvSystemNames" {"N": name}, sets
  "ImageSource.I0.Video.DetectedType" to that name; "encoding_priority.cgi?stream=S&quality=Q" stores
  "EncodingPriority.S<S>.Quality=Q"; "camctrl.cgi?stabilizer_choice=V" stores "Camctrl.Stabilizer=V";
  "eventdata.cgi?action=get&group=G" answers "G.Triggered=<state>;" with the state "eventdata" {G: state} holds
  ("0" when none).
"""
import fcntl
import json
import os
import socket
import sys
import threading
import time
import urllib.parse

REASONS = {200: "OK", 302: "Found", 401: "Unauthorized", 404: "Not Found", 500: "Internal Server Error"}
IDENTITY_GROUPS = ("Brand", "Properties.Firmware")


class Reply(Exception):
    """The whole answer of a request, headers and body."""

    def __init__(self, status, body, location=None, length=False):
        head = "Status: %d %s\r\n" % (status, REASONS.get(status, "Status"))
        if location:
            head += "Location: %s\r\n" % location
        head += "Content-Type: text/plain\r\n"
        if length:
            head += "Content-Length: %d\r\n" % len(body.encode())
        super().__init__(head + "\r\n" + body)


class Request:
    """One request against the world beside its document root; the world is read anew for each."""

    def __init__(self, environ):
        self.root = environ.get("DOCUMENT_ROOT", ".")
        self.base = os.path.dirname(self.root.rstrip("/"))
        self.script = environ.get("SCRIPT_NAME", "")
        self.query = environ.get("QUERY_STRING", "")
        self.method = environ.get("REQUEST_METHOD", "GET")
        self.world = self.load()
        self.lock = None

    def load(self):
        with open(os.path.join(self.base, "world.json")) as f:
            return json.load(f)

    def for_writing(self):
        """Takes the lock every writer of the world holds (the tests too) until the request ends, and reads the world
        anew under it, so that its write-back loses no change written meanwhile."""
        self.lock = open(os.path.join(self.base, "world.lock"), "a")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.world = self.load()

    def store(self, settings):
        """Sets each (name, value) in the world's parameters and writes the world back whole."""
        self.for_writing()
        lines = self.world.setdefault("parameters", [])
        for name, value in settings:
            for index, line in enumerate(lines):
                if line.split("=", 1)[0] == name:
                    lines[index] = name + "=" + value
                    break
            else:
                lines.append(name + "=" + value)
        self.save()

    def save(self):
        """Writes the world back whole, renamed into place (under the lock, so one writer at a time)."""
        temporary = os.path.join(self.base, "world.json.tmp")
        with open(temporary, "w") as f:
            json.dump(self.world, f)
        os.replace(temporary, os.path.join(self.base, "world.json"))

    def answer(self):
        """Raises the Reply of the request."""
        world, script, query = self.world, self.script, self.query
        target = script + ("?" + query if query else "")
        with open(os.path.join(self.base, "requests.log"), "a") as log:
            log.write("%s %s\n" % (self.method, target))

        rule = world.get("paths", {}).get(target) or world.get("paths", {}).get(script)
        if rule:
            time.sleep(float(rule.get("delay", 0)))
            if "status" in rule or "body" in rule:
                raise Reply(int(rule.get("status", 200)), rule.get("body", ""), rule.get("location"))

        fields = urllib.parse.parse_qs(query, keep_blank_values=True)
        action = fields.get("action", [""])[0]

        def field(name):
            return fields.get(name, [""])[0]

        if script.endswith("/admin/param.cgi") and action == "update":
            self.store([(name, values[-1]) for name, values in fields.items() if name != "action"])
            raise Reply(200, "OK\n")
        if script.endswith("/tvsystem.cgi"):
            code = field("tvsystem")
            settings = [("TVSystem", code)]
            name = world.get("tvSystemNames", {}).get(code)
            if name:
                settings.append(("ImageSource.I0.Video.DetectedType", name))
            self.store(settings)
            raise Reply(200, "OK\n")
        if script.endswith("/encoding_priority.cgi"):
            self.store([("EncodingPriority.S" + field("stream") + ".Quality", field("quality"))])
            raise Reply(200, "OK\n")
        if script.endswith("/camctrl.cgi") and "stabilizer_choice" in fields:
            self.store([("Camctrl.Stabilizer", field("stabilizer_choice"))])
            raise Reply(200, "OK\n")
        if script.endswith("/admin/eventdata.cgi") and action == "get":
            group = field("group")
            raise Reply(200, "%s.Triggered=%s;\n" % (group, world.get("eventdata", {}).get(group, "0")))
        if script.endswith("/admin/param.cgi") and action == "list":
            groups = fields.get("group", [])
            identity_root = world.get("identityRoot", "/cgi-bin")
            if any(g.startswith(IDENTITY_GROUPS) for g in groups) and not script.startswith(identity_root + "/"):
                raise Reply(404, "")
            lines = []
            for line in world.get("parameters", []):
                name = line.split("=", 1)[0]
                if not groups or any(name == g or name.startswith(g + ".") for g in groups):
                    lines.append("root." + line + world.get("lineEnd", "\n"))
            raise Reply(200, "".join(lines))

        # Events, I/O, PTZ and storage. The world may hold "eventdata" (above), "inputs" ([0 | 1, ...] for
        # Input1, Input2, ...), "position" ({"zoom": z, "pan": p, "tilt": t}) and "storage" ([{"name": n, "end":
        # "YYYY-MM-DD HH:MM:SS"}, ...], the files under "storage/" beside the CGI tree). A relay switch lands in the
        # world as "relays": {"<number>": "/" | "\\"}. Downloads never come here: lighttpd serves "storage/" itself.
        if script.endswith("/io/input.cgi"):
            states = world.get("inputs", [])
            raise Reply(200, "".join("Input%d=%d\r\n" % (i + 1, int(v)) for i, v in enumerate(states)))
        if script.endswith("/io/output.cgi"):
            number, _, state = action.partition(":")
            self.for_writing()
            self.world.setdefault("relays", {})[number] = state
            self.save()
            raise Reply(200, "OK\n")
        if script.endswith("/alarm.cgi"):
            raise Reply(200, "OK\n")
        if script.endswith("/com/ptz.cgi") and field("query") == "position":
            p = world.get("position", {"zoom": 1, "pan": 0, "tilt": 0})
            raise Reply(200, "zoom = %s\r\npan = %s\r\ntilt = %s\r\n" % (p["zoom"], p["pan"], p["tilt"]))
        if script.endswith(("/com/ptz.cgi", "/com/ptzconfig.cgi", "/setautopan.cgi", "/setcruise.cgi", "/camctrl.cgi")):
            raise Reply(200, "OK\n")
        if script.endswith("/admin/storagemanagement.cgi") and action == "list":
            lines = []
            for entry in world.get("storage", []):
                stored = os.path.join(self.root, "storage", entry["name"])
                size = os.path.getsize(stored) if os.path.exists(stored) else 0
                lines.append("%s %s %d\r\n" % (entry["name"], entry["end"], size))
            raise Reply(200, "".join(lines), length=True)
        raise Reply(200, "")

    def close(self):
        if self.lock:
            self.lock.close()


def read_request(connection):
    """An SCGI request: a netstring of NUL-separated header names and values, then CONTENT_LENGTH bytes of body,
    read whole so that the close after the answer resets nothing lighttpd still sends."""
    stream = connection.makefile("rb")
    length = b""
    while not length.endswith(b":"):
        byte = stream.read(1)
        if not byte or len(length) > 10:
            raise ValueError("no SCGI netstring")
        length += byte
    headers = stream.read(int(length[:-1]))
    if stream.read(1) != b",":
        raise ValueError("SCGI netstring without its comma")
    words = headers.split(b"\0")
    environ = {words[i].decode("latin-1"): words[i + 1].decode("latin-1") for i in range(0, len(words) - 1, 2)}
    remaining = int(environ.get("CONTENT_LENGTH") or 0)
    while remaining > 0:
        chunk = stream.read(min(remaining, 65536))
        if not chunk:
            break
        remaining -= len(chunk)
    return environ


def serve(connection):
    with connection:
        try:
            request = Request(read_request(connection))
        except (OSError, ValueError) as e:
            print("camera.py: %s" % e, file=sys.stderr)
            return
        try:
            request.answer()
        except Reply as r:
            try:
                connection.sendall(str(r).encode())
            except OSError:
                pass  # the client gave up meanwhile (a delayed answer)
        finally:
            request.close()


def main():
    listener = socket.socket(fileno=0)
    # lighttpd ends its backends; should it die without, the parent changes and this ends within a second.
    parent = os.getppid()
    listener.settimeout(1)
    while os.getppid() == parent:
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            continue
        connection.settimeout(None)
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


main()
