#!/usr/bin/env python3
"""A WS-Discovery responder for tests: joins 239.255.255.250:3702 on one interface
address and answers each Probe whose Types it serves with a ProbeMatches sent
unicast to the sender (WS-Discovery 2005/04 over WS-Addressing 2004/08).

Run only inside a network namespace that the test made. It ends by itself after
--lifetime seconds; every sending loop is bounded in count and time.
"""
import argparse
import select
import socket
import struct
import sys
import time
import uuid
import xml.etree.ElementTree as ET

GROUP = "239.255.255.250"
PORT = 3702
WSA = "http://schemas.xmlsoap.org/ws/2004/08/addressing"
WSD = "http://schemas.xmlsoap.org/ws/2005/04/discovery"
SOAP12 = "http://www.w3.org/2003/05/soap-envelope"
SOAP11 = "http://schemas.xmlsoap.org/soap/envelope/"
MATCHES_ACTION = WSD + "/ProbeMatches"
FLOOD_SECONDS = 10.0
FLOOD_PERIOD = 0.001  # one datagram per flood and millisecond at most


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def probe_fields(datagram):
    """(MessageID, [type local names]) of a Probe, or None for anything else."""
    try:
        root = ET.fromstring(datagram)
    except ET.ParseError:
        return None
    probe = root.find(".//{%s}Probe" % WSD)
    message_id = root.find(".//{%s}MessageID" % WSA)
    if probe is None or message_id is None or not message_id.text:
        return None
    types = probe.find("{%s}Types" % WSD)
    names = (types.text or "").split() if types is not None else []
    return message_id.text.strip(), [n.split(":")[-1] for n in names]


def matches(args, relates_to, port_text=None):
    envelope = SOAP11 if args.soap11 else SOAP12
    relates = ""
    if relates_to is not None:
        relates = "<wsa:RelatesTo>%s</wsa:RelatesTo>" % escape(relates_to)
    xaddrs = args.xaddrs
    if port_text is not None:
        xaddrs = "http://%s:%s/onvif/device_service" % (args.address, port_text)
    match = ("<wsd:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:%s</wsa:Address>"
             "</wsa:EndpointReference><wsd:Types>%s</wsd:Types><wsd:Scopes>%s</wsd:Scopes>"
             "<wsd:XAddrs>%s</wsd:XAddrs><wsd:MetadataVersion>1</wsd:MetadataVersion></wsd:ProbeMatch>"
             % (args.endpoint, escape(" ".join("dn:" + t if t == "NetworkVideoTransmitter" else "tds:" + t
                                              for t in args.types)),
                escape(args.scopes), escape(xaddrs)))
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<env:Envelope xmlns:env="%s" xmlns:wsa="%s" xmlns:wsd="%s" '
            'xmlns:dn="http://www.onvif.org/ver10/network/wsdl" xmlns:tds="http://www.onvif.org/ver10/device/wsdl">'
            "<env:Header><wsa:MessageID>uuid:%s</wsa:MessageID>%s"
            "<wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
            "<wsa:Action>%s</wsa:Action></env:Header>"
            "<env:Body><wsd:ProbeMatches>%s</wsd:ProbeMatches></env:Body></env:Envelope>"
            % (envelope, WSA, WSD, uuid.uuid4(), relates, MATCHES_ACTION, match * args.matches)).encode()


def answers(args, message_id):
    """The datagrams one probe gets, in order: the chosen misbehaviour first, then the answer."""
    out = []
    for kind in args.before:
        if kind == "garbage":
            out.append(b"\x00\xffnot a soap message\r\n<<<")
        elif kind == "truncated":
            whole = matches(args, message_id)
            out.append(whole[: len(whole) // 2])
        elif kind == "foreign":
            out.append(matches(args, "uuid:%s" % uuid.uuid4()))
        elif kind == "missing":
            out.append(matches(args, None))
        elif kind == "badport":
            out.append(matches(args, message_id, port_text="4294967376"))
    relates = {"right": message_id, "wrong": "uuid:%s" % uuid.uuid4(), "missing": None}[args.relates]
    out.append(matches(args, relates))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True, help="the interface address to join the group on")
    parser.add_argument("--scopes", default="")
    parser.add_argument("--xaddrs", default="")
    parser.add_argument("--types", default="NetworkVideoTransmitter,Device",
                        help="served probe types (local names), comma separated")
    parser.add_argument("--soap11", action="store_true")
    parser.add_argument("--delay-ms", type=int, default=0, help="wait before answering")
    parser.add_argument("--relates", choices=["right", "wrong", "missing"], default="right")
    parser.add_argument("--before", default="", help="garbage,truncated,foreign,missing,badport before the answer")
    parser.add_argument("--matches", type=int, default=1, help="ProbeMatch elements per answer")
    parser.add_argument("--flood", type=int, default=0, help="repeat the answer this many times per probe")
    parser.add_argument("--lifetime", type=float, default=120.0)
    args = parser.parse_args()
    args.types = [t for t in args.types.split(",") if t]
    args.before = [b for b in args.before.split(",") if b]
    args.endpoint = uuid.uuid4()

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((GROUP, PORT))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    struct.pack("4s4s", socket.inet_aton(GROUP), socket.inet_aton(args.address)))
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    sender.bind((args.address, 0))
    print("ready", flush=True)

    end = time.monotonic() + args.lifetime
    pending = []  # (due time, datagram, destination)
    floods = []   # [remaining, datagram, destination, stop time]
    while time.monotonic() < end:
        now = time.monotonic()
        timeout = FLOOD_PERIOD if floods else max(0.0, min([p[0] for p in pending] + [end]) - now)
        readable, _, _ = select.select([sock], [], [], min(timeout, 1.0))
        if readable:
            datagram, source = sock.recvfrom(65536)
            fields = probe_fields(datagram)
            if fields is not None:
                message_id, types = fields
                print("probe %s %s %s" % (source[0], message_id, " ".join(types)), flush=True)
                if not types or any(t in args.types for t in types):
                    due = time.monotonic() + args.delay_ms / 1000.0
                    for answer in answers(args, message_id):
                        pending.append((due, answer, source))
                    if args.flood:
                        floods.append([args.flood, answers(args, message_id)[-1], source,
                                       time.monotonic() + FLOOD_SECONDS])
        now = time.monotonic()
        for item in [p for p in pending if p[0] <= now]:
            sender.sendto(item[1], item[2])
            pending.remove(item)
        for flood in floods:
            sender.sendto(flood[1], flood[2])
            flood[0] -= 1
        floods = [f for f in floods if f[0] > 0 and f[3] > now]
    return 0


if __name__ == "__main__":
    sys.exit(main())
