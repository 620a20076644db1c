#!/usr/bin/python3
"""The CGI side of the simulated Dynacolor device: lighttpd hands every ".cgi" request to this one dispatcher.

It answers from the world file "world.json" beside the document root and logs each request line to
"requests.log" there. The world holds
  "parameters": the parameter lines without "root." ("Network.RTSP.Port=8554", ...),
  "identityRoot": the CGI root ("/cgi-bin" or "/siqura-cgi") that answers the Brand and firmware groups,
  "paths": per script path or whole request target: {"status": 302 | 401 | 404 | ..., "body": text, "delay": s}.
"param.cgi?action=list" lists the lines of the groups asked for (all without a group); "action=update" answers
"OK"; any other script answers an empty 200.
"""
import json
import os
import sys
import time
import urllib.parse

REASONS = {200: "OK", 302: "Found", 401: "Unauthorized", 404: "Not Found", 500: "Internal Server Error"}
IDENTITY_GROUPS = ("Brand", "Properties.Firmware")

root = os.environ.get("DOCUMENT_ROOT", ".")
base = os.path.dirname(root.rstrip("/"))
with open(os.path.join(base, "world.json")) as f:
    world = json.load(f)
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
if script.endswith("/admin/param.cgi") and action == "list":
    groups = fields.get("group", [])
    identity_root = world.get("identityRoot", "/cgi-bin")
    if any(g.startswith(IDENTITY_GROUPS) for g in groups) and not script.startswith(identity_root + "/"):
        reply(404, "")
    lines = []
    for line in world.get("parameters", []):
        name = line.split("=", 1)[0]
        if not groups or any(name == g or name.startswith(g + ".") for g in groups):
            lines.append("root." + line + "\n")
    reply(200, "".join(lines))
if script.endswith("/admin/param.cgi") and action == "update":
    reply(200, "OK\n")

# Events, I/O, PTZ and storage. The world may hold "eventdata" ({"T0": 0 | 1}), "inputs" ([0 | 1, ...] for
# Input1, Input2, ...), "position" ({"zoom": z, "pan": p, "tilt": t}) and "storage" ([{"name": n, "end":
# "YYYY-MM-DD HH:MM:SS"}, ...], the files under "storage/" beside the CGI tree). A relay switch lands in the world
# as "relays": {"<number>": "/" | "\\"}. Downloads never come here: lighttpd serves "storage/" itself.
def update_world(change):
    # lighttpd runs one process per request: two relay switches at once must not lose one.
    import fcntl

    path = os.path.join(base, "world.json")
    with open(path + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        with open(path) as f:
            current = json.load(f)
        change(current)
        with open(path + ".tmp", "w") as f:
            json.dump(current, f)
        os.replace(path + ".tmp", path)


if script.endswith("/admin/eventdata.cgi") and action == "get":
    group = fields.get("group", ["T0"])[0]
    reply(200, "Triggered=%d;\r\n" % int(world.get("eventdata", {}).get(group, 0)))
if script.endswith("/io/input.cgi"):
    states = world.get("inputs", [])
    reply(200, "".join("Input%d=%d\r\n" % (i + 1, int(v)) for i, v in enumerate(states)))
if script.endswith("/io/output.cgi"):
    number, _, state = action.partition(":")
    update_world(lambda w: w.setdefault("relays", {}).__setitem__(number, state))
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
