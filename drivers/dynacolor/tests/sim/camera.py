#!/usr/bin/python3 -S
"""The CGI side of the simulated Dynacolor device: lighttpd hands every ".cgi" request to this one dispatcher.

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
import sys
import time
import urllib.parse

REASONS = {200: "OK", 302: "Found", 401: "Unauthorized", 404: "Not Found", 500: "Internal Server Error"}
IDENTITY_GROUPS = ("Brand", "Properties.Firmware")

root = os.environ.get("DOCUMENT_ROOT", ".")
base = os.path.dirname(root.rstrip("/"))


def load():
    with open(os.path.join(base, "world.json")) as f:
        return json.load(f)


world = load()
script = os.environ.get("SCRIPT_NAME", "")
query = os.environ.get("QUERY_STRING", "")
target = script + ("?" + query if query else "")
with open(os.path.join(base, "requests.log"), "a") as log:
    log.write("%s %s\n" % (os.environ.get("REQUEST_METHOD", "GET"), target))


def reply(status, body, location=None):
    out = sys.stdout
    out.write("Status: %d %s\r\n" % (status, REASONS.get(status, "Status")))
    if location:
        out.write("Location: %s\r\n" % location)
    out.write("Content-Type: text/plain\r\n\r\n")
    out.write(body)
    out.flush()
    sys.exit(0)


rule = world.get("paths", {}).get(target) or world.get("paths", {}).get(script)
if rule:
    time.sleep(float(rule.get("delay", 0)))
    if "status" in rule or "body" in rule:
        reply(int(rule.get("status", 200)), rule.get("body", ""), rule.get("location"))

fields = urllib.parse.parse_qs(query, keep_blank_values=True)
action = fields.get("action", [""])[0]


def for_writing():
    """Takes the lock every writer of the world holds (the tests too) until the request ends, and reads the world
    anew under it, so that its write-back loses no change written meanwhile."""
    global world, world_lock
    world_lock = open(os.path.join(base, "world.lock"), "a")
    fcntl.flock(world_lock, fcntl.LOCK_EX)
    world = load()


def store(settings):
    """Sets each (name, value) in the world's parameters and writes the world back whole."""
    for_writing()
    lines = world.setdefault("parameters", [])
    for name, value in settings:
        for index, line in enumerate(lines):
            if line.split("=", 1)[0] == name:
                lines[index] = name + "=" + value
                break
        else:
            lines.append(name + "=" + value)
    save()


def save():
    """Writes the world back whole, renamed into place."""
    temporary = os.path.join(base, "world.json.tmp")
    with open(temporary, "w") as f:
        json.dump(world, f)
    os.replace(temporary, os.path.join(base, "world.json"))


def field(name):
    return fields.get(name, [""])[0]


if script.endswith("/admin/param.cgi") and action == "update":
    store([(name, values[-1]) for name, values in urllib.parse.parse_qs(query, keep_blank_values=True).items()
           if name != "action"])
    reply(200, "OK\n")
if script.endswith("/tvsystem.cgi"):
    code = field("tvsystem")
    settings = [("TVSystem", code)]
    name = world.get("tvSystemNames", {}).get(code)
    if name:
        settings.append(("ImageSource.I0.Video.DetectedType", name))
    store(settings)
    reply(200, "OK\n")
if script.endswith("/encoding_priority.cgi"):
    store([("EncodingPriority.S" + field("stream") + ".Quality", field("quality"))])
    reply(200, "OK\n")
if script.endswith("/camctrl.cgi") and "stabilizer_choice" in fields:
    store([("Camctrl.Stabilizer", field("stabilizer_choice"))])
    reply(200, "OK\n")
if script.endswith("/admin/eventdata.cgi") and action == "get":
    group = field("group")
    reply(200, "%s.Triggered=%s;\n" % (group, world.get("eventdata", {}).get(group, "0")))
if script.endswith("/admin/param.cgi") and action == "list":
    groups = fields.get("group", [])
    identity_root = world.get("identityRoot", "/cgi-bin")
    if any(g.startswith(IDENTITY_GROUPS) for g in groups) and not script.startswith(identity_root + "/"):
        reply(404, "")
    lines = []
    for line in world.get("parameters", []):
        name = line.split("=", 1)[0]
        if not groups or any(name == g or name.startswith(g + ".") for g in groups):
            lines.append("root." + line + world.get("lineEnd", "\n"))
    reply(200, "".join(lines))

# Events, I/O, PTZ and storage. The world may hold "eventdata" (above), "inputs" ([0 | 1, ...] for
# Input1, Input2, ...), "position" ({"zoom": z, "pan": p, "tilt": t}) and "storage" ([{"name": n, "end":
# "YYYY-MM-DD HH:MM:SS"}, ...], the files under "storage/" beside the CGI tree). A relay switch lands in the world
# as "relays": {"<number>": "/" | "\\"}. Downloads never come here: lighttpd serves "storage/" itself.
if script.endswith("/io/input.cgi"):
    states = world.get("inputs", [])
    reply(200, "".join("Input%d=%d\r\n" % (i + 1, int(v)) for i, v in enumerate(states)))
if script.endswith("/io/output.cgi"):
    number, _, state = action.partition(":")
    for_writing()
    world.setdefault("relays", {})[number] = state
    save()
    reply(200, "OK\n")
if script.endswith("/alarm.cgi"):
    reply(200, "OK\n")
if script.endswith("/com/ptz.cgi") and fields.get("query", [""])[0] == "position":
    p = world.get("position", {"zoom": 1, "pan": 0, "tilt": 0})
    reply(200, "zoom = %s\r\npan = %s\r\ntilt = %s\r\n" % (p["zoom"], p["pan"], p["tilt"]))
if script.endswith(("/com/ptz.cgi", "/com/ptzconfig.cgi", "/setautopan.cgi", "/setcruise.cgi", "/camctrl.cgi")):
    reply(200, "OK\n")
if script.endswith("/admin/storagemanagement.cgi") and action == "list":
    lines = []
    for entry in world.get("storage", []):
        stored = os.path.join(root, "storage", entry["name"])
        size = os.path.getsize(stored) if os.path.exists(stored) else 0
        lines.append("%s %s %d\r\n" % (entry["name"], entry["end"], size))
    body = "".join(lines)
    sys.stdout.write("Status: 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n" % len(body))
    sys.stdout.write(body)
    sys.stdout.flush()
    sys.exit(0)

reply(200, "")
