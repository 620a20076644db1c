#!/usr/bin/python3
"""A GStreamer RTSP server for tests: a live H.264 test stream at /test (or at the GST_RTSP_MOUNTS paths).

Usage: gst_rtsp_server.py PORT [USER PASSWORD]
With a user, the stream asks for Basic or Digest (GST_RTSP_AUTH=digest).
GST_RTSP_MULTICAST=1 streams only to groups of 239.255.42.0/24; GST_RTSP_ADDRESS sets where it listens.
GST_RTSP_FILE serves an MP4/MOV file instead (H.264 video and GST_RTSP_AUDIO audio: aac, pcma or pcmu; none for
video alone; g726 re-encodes the file's audio to G.726-32 at 8 kHz), once per session from its start.
GST_RTSP_AUDIO_PORT announces that port on the SDP's audio lines (a camera's talk-back port) instead of 0. Every new session prints "session ID", every OPTIONS request
that passed the login "options". GST_RTSP_SESSION_TIMEOUT sets the sessions' time-out in seconds. It prints
"ready" once it listens, and ends with status 1 when it cannot.
GST_RTSP_METADATA names a file of tt:MetadataStream documents: /test is then one ONVIF metadata track (an appsrc
named pay0, payload 107) that sends the documents in turn, every GST_RTSP_METADATA_PERIOD ms (default 200), each cut
into three RTP packets with the marker on the last, at most GST_RTSP_METADATA_COUNT documents (default 500) per
session; it prints "document <n>" for each one sent, and "teardown" on every TEARDOWN.
Archive mode: GST_RTSP_CLOCK_ORIGIN (UTC, as 20211005T134501Z or with a fraction) serves the file as a
recording that starts at that time; a PLAY with "Range: clock=T-" plays from T - origin. Every PLAY prints
"play range=<Range or none> speed=<Speed or none>", every PAUSE "pause", every TEARDOWN "teardown".
ONVIF replay: GST_RTSP_ONVIF=1 with archive mode serves through the ONVIF server and media factory with replay
support ("Require: onvif-replay", Scale, Rate-Control, Immediate): rtponviftimestamp writes the 0xABAC extension with
the recording's time (origin plus the position played from), and the media carry "x-onvif-track" (VIDEO001,
AUDIO001) in the SDP; when a media ends it prints "packets <n>", the video RTP packets it sent. Every PLAY then prints "play range=<Range> scale=<Scale> rate-control=<Rate-Control>
immediate=<Immediate> require=<Require>" ("none" for a header left out).
Back channel: GST_RTSP_BACKCHANNEL=<file> serves an ONVIF server whose media offer a "sendonly" PCMU track
(GST_RTSP_BACKCHANNEL_CODEC=pcma: PCMA) to requests that carry "Require: www.onvif.org/ver20/backchannel"; what a
client sends there is written to the file (the G.711 bytes) and every packet prints "backchannel <seq> <timestamp>
<payload type> <payload bytes>". Every TEARDOWN prints "teardown" then too.
"""
import datetime
import os
import re
import struct
import sys
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtp", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtp, GstRtsp, GstRtspServer  # noqa: E402

say_lock = threading.Lock()


def say(*words):
    """Prints one whole line: the streaming threads and the main loop print at the same time, and print's pieces
    of two lines could interleave."""
    line = " ".join(str(word) for word in words) + "\n"
    with say_lock:
        sys.stdout.write(line)
        sys.stdout.flush()


Gst.init(None)
port = sys.argv[1]
backchannel = os.environ.get("GST_RTSP_BACKCHANNEL")
onvif_replay = os.environ.get("GST_RTSP_ONVIF") == "1" and bool(os.environ.get("GST_RTSP_CLOCK_ORIGIN"))
onvif = bool(backchannel) or onvif_replay
server = GstRtspServer.RTSPOnvifServer() if onvif else GstRtspServer.RTSPServer()
server.set_address(os.environ.get("GST_RTSP_ADDRESS", "127.0.0.1"))
server.set_service(port)
factory = GstRtspServer.RTSPOnvifMediaFactory() if onvif else GstRtspServer.RTSPMediaFactory()
if onvif_replay:
    factory.set_replay_support(True)
# The back channel's codec: GST_RTSP_BACKCHANNEL_CODEC=pcma offers a PCMA track (payload type 8) instead.
BACKCHANNEL_CODECS = {"pcmu": (0, "PCMU", "rtppcmudepay"), "pcma": (8, "PCMA", "rtppcmadepay")}
if backchannel:
    payload, encoding, depayloader = BACKCHANNEL_CODECS[os.environ.get("GST_RTSP_BACKCHANNEL_CODEC", "pcmu")]
    factory.set_backchannel_launch(
        "( capsfilter caps=\"application/x-rtp, media=audio, payload=%d, clock-rate=8000, encoding-name=%s\" "
        "name=depay_backchannel ! %s ! filesink async=false location=\"%s\" )"
        % (payload, encoding, depayloader, backchannel))
    factory.set_media_gtype(GstRtspServer.RTSPOnvifMedia)
AUDIO_PAYLOADERS = {"aac": "aacparse ! rtpmp4gpay pt=97", "pcma": "rtppcmapay", "pcmu": "rtppcmupay",
                    "g726": "decodebin ! audioconvert ! audioresample ! audio/x-raw,rate=8000,channels=1 "
                            "! avenc_g726 bitrate=32000 ! rtpg726pay pt=98"}
served = os.environ.get("GST_RTSP_FILE")
clock_origin = os.environ.get("GST_RTSP_CLOCK_ORIGIN")
metadata = os.environ.get("GST_RTSP_METADATA")
if metadata:
    with open(metadata, "rb") as f:
        DOCUMENTS = re.findall(rb"<tt:MetadataStream\b.*?</tt:MetadataStream>", f.read(), re.S)
    if not DOCUMENTS:
        say("no tt:MetadataStream document in", metadata)
        sys.exit(1)
    factory.set_launch("( appsrc name=pay0 is-live=true do-timestamp=true format=time "
                       "caps=\"application/x-rtp,media=application,encoding-name=VND.ONVIF.METADATA,"
                       "clock-rate=90000,payload=107\" )")
elif served:
    audio = os.environ.get("GST_RTSP_AUDIO", "aac")
    # ONVIF replay: the extension from the recording's clock and the track attribute as a caps field.
    # The server takes the element named payN as the stream's end; the caps field comes after the time-stamping
    # stage, which cannot write into buffers that passed a caps filter.
    def ending(number, track):
        if onvif_replay:
            return (" ! rtponviftimestamp name=onviftime%d ! capsfilter name=pay%d caps=\"application/x-rtp,"
                    "a-x-onvif-track=%s\"" % (number, number, track))
        return " name=pay%d" % number
    sound = "" if audio == "none" else "d.audio_0 ! queue ! %s%s " % (AUDIO_PAYLOADERS[audio], ending(1, "AUDIO001"))
    factory.set_launch("( filesrc location=\"%s\" ! qtdemux name=d "
                       "d.video_0 ! queue ! h264parse ! rtph264pay pt=96 config-interval=-1%s "
                       "%s)" % (served, ending(0, "VIDEO001"), sound))
elif backchannel:
    # Only the back channel is set up by its clients: a source that needs no encoder keeps the unused stream cheap.
    # Its payloader is linked to nothing, and the tee keeps that "not-linked" from reaching the source, whose
    # error would stop the whole media, back channel and all.
    factory.set_launch("( audiotestsrc is-live=true wave=silence ! audio/x-raw,rate=8000,channels=1 ! mulawenc "
                       "! tee allow-not-linked=true ! rtppcmupay name=pay0 )")
else:
    factory.set_launch("( videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=25/1 "
                       "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 "
                       "! rtph264pay name=pay0 pt=96 config-interval=1 )")
# A file (and the metadata) plays once, from its start, for each session; a back channel is each session's own.
factory.set_shared(not served and not metadata and not backchannel)
if os.environ.get("GST_RTSP_MULTICAST") == "1":
    pool = GstRtspServer.RTSPAddressPool()
    pool.add_range("239.255.42.1", "239.255.42.10", 5000, 5010, 1)
    factory.set_address_pool(pool)
    factory.set_protocols(GstRtsp.RTSPLowerTrans.UDP_MCAST)
if len(sys.argv) >= 4:
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken()
    token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "user")
    if os.environ.get("GST_RTSP_AUTH") == "digest":
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        auth.add_digest(sys.argv[2], sys.argv[3], token)
    else:
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(sys.argv[2], sys.argv[3]), token)
    server.set_auth(auth)
    permissions = GstRtspServer.RTSPPermissions()
    permissions.add_role_from_structure(Gst.Structure.new_from_string(
        "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"))
    factory.set_permissions(permissions)
# GST_RTSP_MOUNTS lists the paths served ("/h264,/jpeg,/live1"; "/test" by default); a path also named in
# GST_RTSP_JPEG_MOUNTS serves a live JPEG test stream instead.
jpeg_mounts = [m for m in os.environ.get("GST_RTSP_JPEG_MOUNTS", "").split(",") if m]
for mount in [m for m in os.environ.get("GST_RTSP_MOUNTS", "/test").split(",") if m]:
    if mount in jpeg_mounts:
        jpeg = GstRtspServer.RTSPMediaFactory()
        # 4:2:0: the payloader refuses the 4:4:4 pictures jpegenc makes of the source's default format.
        jpeg.set_launch("( videotestsrc is-live=true pattern=ball "
                        "! video/x-raw,format=I420,width=320,height=240,framerate=5/1 "
                        "! jpegenc ! rtpjpegpay name=pay0 pt=26 )")
        jpeg.set_shared(True)
        server.get_mount_points().add_factory(mount, jpeg)
    else:
        server.get_mount_points().add_factory(mount, factory)


session_timeout = os.environ.get("GST_RTSP_SESSION_TIMEOUT")


def on_session(client, session):
    if session_timeout:
        session.set_timeout(int(session_timeout))
    say("session", session.get_sessionid())


def clock_time(text):
    """Seconds since 1970 of a compact ISO time such as 20211005T134501.250Z."""
    text = text.rstrip("Z")
    whole, _, fraction = text.partition(".")
    moment = datetime.datetime.strptime(whole, "%Y%m%dT%H%M%S").replace(tzinfo=datetime.timezone.utc)
    return moment.timestamp() + (float("0." + fraction) if fraction else 0.0)


def header(message, field):
    result, value = message.get_header(field, 0)
    return value if result == GstRtsp.RTSPResult.OK else None


def header_named(message, name):
    result, value = message.get_header_by_name(name, 0)
    return value if result == GstRtsp.RTSPResult.OK else None


def on_pre_play(client, context):
    # Printed only: the server reads the request itself, ArchiveMedia maps its Range.
    request = context.request
    range_text = header(request, GstRtsp.RTSPHeaderField.RANGE)
    if onvif_replay:
        fields = [("range", range_text), ("scale", header(request, GstRtsp.RTSPHeaderField.SCALE)),
                  ("rate-control", header(request, GstRtsp.RTSPHeaderField.RATE_CONTROL)),
                  ("immediate", header_named(request, "Immediate")),
                  ("require", header(request, GstRtsp.RTSPHeaderField.REQUIRE))]
        say("play " + " ".join("%s=%s" % (k, v or "none") for k, v in fields))
        return GstRtsp.RTSPStatusCode.OK
    speed = header(request, GstRtsp.RTSPHeaderField.SPEED)
    say("play range=%s speed=%s" % (range_text or "none", speed or "none"))
    return GstRtsp.RTSPStatusCode.OK


# Seconds from 1900 (the clock unit's epoch) to 1970.
NTP_TO_UNIX = 2208988800


def set_replay_clock(media, offset):
    """The extension's time of the position played from: running time restarts at 0 with every seek."""
    for name in ("onviftime0", "onviftime1"):
        stage = media.get_element().get_by_name(name)
        if stage:
            stage.set_property("ntp-offset", int((NTP_TO_UNIX + clock_time(clock_origin) + offset) * Gst.SECOND))


class ArchiveMedia(GstRtspServer.RTSPOnvifMedia if onvif_replay else GstRtspServer.RTSPMedia):
    """A clock range plays from its distance to the origin, in the file's own time."""

    def do_convert_range(self, time_range, unit):
        if time_range.unit == GstRtsp.RTSPRangeUnit.CLOCK and unit == GstRtsp.RTSPRangeUnit.NPT:
            ok, start, _ = GstRtsp.rtsp_range_get_times(time_range)
            if not ok:
                return False
            offset = max(0.0, start / Gst.SECOND - NTP_TO_UNIX - clock_time(clock_origin))
            if onvif_replay:
                set_replay_clock(self, offset)
            time_range.unit = GstRtsp.RTSPRangeUnit.NPT
            time_range.min.type = GstRtsp.RTSPTimeType.SECONDS
            time_range.min.seconds = offset
            time_range.max.type = GstRtsp.RTSPTimeType.END
            return True
        return GstRtspServer.RTSPMedia.do_convert_range(self, time_range, unit)


def on_client(server, client):
    client.connect("new-session", on_session)
    client.connect("options-request", lambda client, context: say("options"))
    if clock_origin:
        client.connect("pre-play-request", on_pre_play)
        client.connect("pause-request", lambda client, context: say("pause"))
    if clock_origin or backchannel or metadata:
        client.connect("teardown-request", lambda client, context: say("teardown"))


def on_backchannel_packet(pad, info):
    ok, rtp = GstRtp.RTPBuffer.map(info.get_buffer(), Gst.MapFlags.READ)
    if ok:
        say("backchannel", rtp.get_seq(), rtp.get_timestamp(), rtp.get_payload_type(), rtp.get_payload_len())
        rtp.unmap()
    return Gst.PadProbeReturn.OK


def on_backchannel_configure(factory, media):
    stage = media.get_element().get_by_name("depay_backchannel")
    if stage:
        stage.get_static_pad("sink").add_probe(Gst.PadProbeType.BUFFER, on_backchannel_packet)


def rtp_packets(document, sequence, timestamp):
    """The document in three RTP packets (fewer when it is shorter), the marker on the last."""
    size = max(1, (len(document) + 2) // 3)
    parts = [document[i:i + size] for i in range(0, len(document), size)]
    packets = []
    for index, part in enumerate(parts):
        marker = 0x80 if index == len(parts) - 1 else 0
        header = struct.pack("!BBHII", 0x80, marker | 107, (sequence + index) & 0xFFFF, timestamp & 0xFFFFFFFF,
                             0x0F0F0F0F)
        packets.append(header + part)
    return packets


def on_media_configure(factory, media):
    source = media.get_element().get_child_by_name("pay0")
    period = int(os.environ.get("GST_RTSP_METADATA_PERIOD", "200"))
    limit = int(os.environ.get("GST_RTSP_METADATA_COUNT", "500"))
    state = {"sent": 0, "sequence": 0}

    def push():
        if state["sent"] >= limit:
            return False
        document = DOCUMENTS[state["sent"] % len(DOCUMENTS)]
        for packet in rtp_packets(document, state["sequence"], state["sent"] * period * 90):
            if source.emit("push-buffer", Gst.Buffer.new_wrapped(packet)) != Gst.FlowReturn.OK:
                return False
        state["sequence"] += 3
        state["sent"] += 1
        say("document", state["sent"])
        return True

    GLib.timeout_add(period, push)


audio_port = os.environ.get("GST_RTSP_AUDIO_PORT")


class AudioPortMedia(GstRtspServer.RTSPMedia):
    """The audio lines of the SDP name the talk-back port."""

    def do_setup_sdp(self, sdp, info):
        if not GstRtspServer.RTSPMedia.do_setup_sdp(self, sdp, info):
            return False
        for index in range(sdp.medias_len()):
            media = sdp.get_media(index)
            if media.get_media() == "audio":
                media.set_port_info(int(audio_port), 1)
        return True


if audio_port:
    factory.set_media_gtype(AudioPortMedia)
if metadata:
    factory.connect("media-configure", on_media_configure)
if clock_origin:
    factory.set_media_gtype(ArchiveMedia)
def on_replay_configure(factory, media):
    set_replay_clock(media, 0.0)
    sent = {"packets": 0}

    def count(pad, info):
        if info.type & Gst.PadProbeType.BUFFER_LIST:
            sent["packets"] += info.get_buffer_list().length()
        else:
            sent["packets"] += 1
        return Gst.PadProbeReturn.OK

    stage = media.get_element().get_by_name("onviftime0")
    if stage:
        stage.get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER | Gst.PadProbeType.BUFFER_LIST, count)
    media.connect("unprepared", lambda media: say("packets", sent["packets"]))


if onvif_replay:
    factory.connect("media-configure", on_replay_configure)
if backchannel:
    factory.connect("media-configure", on_backchannel_configure)
server.connect("client-connected", on_client)
# "ready" only once it listens: another server may hold the port.
if server.attach(None) == 0:
    say("cannot listen on port", port)
    sys.exit(1)
say("ready")
GLib.MainLoop().run()
