/*
 * Answers the NET_DVR C calls from a JSON world read through NvrWorld instead of from a recorder.
 * A typical call journals its arguments, turns the login id into a serial number, reads the world
 * afresh and lets a scripted failure win before it builds a result. Login, upgrade and real-play
 * state sits under one lock; alarm, search, playback and voice state under another, taken first
 * where both are held. Threads deliver streams and alarms through callbacks, with neither lock
 * held. Failures return 0 or -1 and leave their code in a per-thread error.
 */
#include "HCNetSDK.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NvrWorld.h"

namespace {

// An upgrade does no work between calls: step counts the polls made so far and picks the scripted
// state to answer with.
struct Upgrade {
    std::string serial;
    std::size_t step = 0;
};

// Declared early because State holds shared pointers to it before the type can be defined.
struct RealPlay;

// Every access goes through lock. The id counters are not reset by the clean-up, so an id from
// before it does not match a later login, upgrade or play.
struct State {
    std::mutex lock;
    bool initialised = false;
    MSGCallBack_V30 callback = nullptr;
    void* user = nullptr;
    std::map<int, std::string> logins; // login id -> serial number
    std::map<int, Upgrade> upgrades;
    int nextLogin = 0;
    int nextUpgrade = 0;
    std::map<int, std::shared_ptr<RealPlay>> realPlays;
    int nextRealPlay = 0;
};

State& state() {
    static State instance;
    return instance;
}

// One value per thread, so a failure on a callback thread does not overwrite the code another
// thread is about to fetch. Many successful calls leave it as it was, so it means something only
// right after a failure.
thread_local unsigned int lastError = NET_DVR_NOERROR;

// For calls that report failure as 0.
int fail(unsigned int error) {
    lastError = error;
    return 0;
}

// For calls that return a handle or a state. Handles start at 0, so 0 cannot mean failure here.
int failHandle(unsigned int error) {
    lastError = error;
    return -1;
}

// Takes the state lock itself, so the caller must not hold it; the same goes for serialOf.
bool initialised() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().initialised;
}

// The serial number of a live login; empty when there is none.
std::string serialOf(int loginId) {
    // The serial is returned as a copy, so it stays usable when another thread logs out meanwhile.
    std::lock_guard<std::mutex> guard(state().lock);
    auto found = state().logins.find(loginId);
    return found == state().logins.end() ? std::string() : found->second;
}

// Command 7 on channel 2 gives "7/2". The same text keys a device's scripted configs and ends the
// name of a scripted config failure.
std::string configKey(unsigned int command, int channel) {
    return std::to_string(command) + "/" + std::to_string(channel);
}

// High digit first: the bytes 0x0A 0xFF become "0aff", the form fillConfig turns back into bytes.
std::string hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The record the world scripts for (command, channel), or the one made of the device's facts.
bool fillConfig(const Json::Value& device, unsigned int command, int channel, unsigned char* out, unsigned int size) {
    // A scripted text wins over the record built below. Looking up a missing member of a const
    // Json::Value gives null, so a device without "configs" simply falls through.
    const Json::Value& scripted = device["configs"][configKey(command, channel)];
    if (scripted.isString()) {
        const std::string text = scripted.asString();
        // Two digits per byte: a 4-byte record needs exactly 8. Another length fails the call
        // before a byte of the caller's buffer is written.
        if (text.size() != 2 * static_cast<std::size_t>(size))
            return false;
        for (unsigned int i = 0; i < size; ++i)
            out[i] = static_cast<unsigned char>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
        return true;
    }
    // Clearing comes before the size checks, so fields that a case leaves alone read as zero. A
    // rejected size or an unknown command therefore also leaves the buffer zeroed.
    std::memset(out, 0, size);
    switch (command) {
    case NET_DVR_GET_DEVICECFG_V40: {
        // The size has to match exactly before the cast, since the record is then written through
        // its own type.
        if (size != sizeof(NET_DVR_DEVICECFG_V40))
            return false;
        auto* record = reinterpret_cast<NET_DVR_DEVICECFG_V40*>(out);
        // Copies one character less than the field holds; the zero left by the memset ends a model
        // name that was cut.
        std::strncpy(record->model, device["model"].asCString(), sizeof record->model - 1);
        return true;
    }
    case NET_DVR_GET_IPPARACFG_V40: {
        if (size != sizeof(NET_DVR_IPPARACFG_V40))
            return false;
        reinterpret_cast<NET_DVR_IPPARACFG_V40*>(out)->startChannel = device["channels"]["start"].asInt();
        return true;
    }
    case NET_DVR_GET_TIMECFG: {
        if (size != sizeof(NET_DVR_TIMECFG))
            return false;
        auto* record = reinterpret_cast<NET_DVR_TIMECFG*>(out);
        // Both parts go through signed char, so a negative value such as -3 hours stays negative.
        record->zoneHours = static_cast<signed char>(device["timeZone"]["hours"].asInt());
        record->zoneMinutes = static_cast<signed char>(device["timeZone"]["minutes"].asInt());
        return true;
    }
    // The device adds nothing to this record: with the right size the caller gets zeros.
    case NET_DVR_GET_ALARMINCFG_V30:
        return size == sizeof(NET_DVR_ALARMINCFG_V30);
    case NET_DVR_GET_DECODERCFG_V30: {
        if (size != sizeof(NET_DVR_DECODERCFG_V30))
            return false;
        reinterpret_cast<NET_DVR_DECODERCFG_V30*>(out)->size = size;
        return true;
    }
    case NET_DVR_GET_VIDEO_INPUT_EFFECT: {
        if (size != sizeof(NET_DVR_VIDEOEFFECT_RECORD))
            return false;
        auto* record = reinterpret_cast<NET_DVR_VIDEOEFFECT_RECORD*>(out);
        record->brightness = record->contrast = record->saturation = record->hue = record->sharpness = 50;
        return true;
    }
    case NET_DVR_GET_COMPRESSCFG_V30: {
        if (size != sizeof(NET_DVR_COMPRESSIONCFG_V30))
            return false;
        auto* record = reinterpret_cast<NET_DVR_COMPRESSIONCFG_V30*>(out);
        record->size = sizeof *record;
        // Both here and in the record around the streams, the fields not set keep the zeros of the
        // memset.
        for (auto& stream : record->streams) {
            stream.videoCodec = 1;
            stream.audioCodec = 1;
            stream.keyFrameInterval = 50;
        }
        return true;
    }
    default:
        return false;
    }
}

// Builds the one-field object for the shorter journal lines; calls with more fields build theirs
// in place.
Json::Value fields(const char* key, const Json::Value& value) {
    Json::Value object(Json::objectValue);
    object[key] = value;
    return object;
}

// Zero or less returns at once, and 90000 sleeps for 60000 ms, so a script cannot block a call for
// longer than a minute per pause. Its callers hold neither state lock while they sleep.
void pause(int milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 60000)));
}

// Live media.

// A write is stored where the matching read finds it.
unsigned int readCommandOf(unsigned int writeCommand) {
    // This lets a get return what an earlier set stored. A command that is not in the table is
    // kept under its own number.
    static const std::map<unsigned int, unsigned int> reads = {
        {NET_DVR_SET_VIDEO_INPUT_EFFECT, NET_DVR_GET_VIDEO_INPUT_EFFECT},
        {NET_DVR_SET_COMPRESSCFG_V30, NET_DVR_GET_COMPRESSCFG_V30},
    };
    auto found = reads.find(writeCommand);
    return found == reads.end() ? writeCommand : found->second;
}

// Opening at the end makes tellg give the file's size. A file that cannot be opened and an empty
// one both give an empty vector, so callers cannot tell them apart.
std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps just the bytes that were read, in case the file became shorter after its size was
    // taken.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Where the first video PES of a program stream begins, and the (offset, PTS) of each video PES with a PTS.
struct StreamMap {
    // The count of bytes ahead of the first video PES, sent to the callback as the system header.
    std::size_t headerSize = 0;
    // Offsets rise, as the scan moves forward. The PTS values may step back where frames are
    // stored in decoding order.
    std::vector<std::pair<std::size_t, std::int64_t>> stamps;
};

// Steps from unit to unit by each one's length rather than searching for 00 00 01, because those
// bytes also occur inside video payloads. It ends at the first place without a start code, such as
// padding, and keeps what it has found by then.
StreamMap mapStream(const std::vector<unsigned char>& p) {
    StreamMap map;
    bool seenVideo = false;
    std::size_t at = 0;
    // Six bytes must be there because the length field, where there is one, lies in bytes 4 and 5.
    while (at + 6 <= p.size() && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1) {
        const unsigned char code = p[at + 3];
        // Codes up to 0xB9 have no length field, so only the start code is skipped. Those above,
        // except the pack header, carry a big-endian length counted from byte 6: 0x01 0x02 is 258,
        // so that unit spans 264 bytes.
        std::size_t length = 4;
        // A pack header has a fixed layout instead of a length. The MPEG-2 form begins byte 4 with
        // the bits 01 and takes 14 bytes plus the stuffing count in the low three bits of byte 13:
        // 0xFA adds 2, giving 16. The MPEG-1 form takes 12.
        if (code == 0xBA)
            length = (p[at + 4] & 0xC0) == 0x40 ? (at + 14 <= p.size() ? 14u + (p[at + 13] & 7) : 14u) : 12u;
        else if (code > 0xB9)
            length = 6 + (static_cast<std::size_t>(p[at + 4]) << 8 | p[at + 5]);
        // These sixteen ids are the video streams of an MPEG program stream; audio and private
        // streams are stepped over.
        if (code >= 0xE0 && code <= 0xEF) {
            if (!seenVideo)
                map.headerSize = at;
            seenVideo = true;
            // An MPEG-2 PES header begins byte 6 with the bits 10, and the top bit of byte 7 says
            // that a PTS follows. It fills bytes 9 to 13, hence the 14 bytes required. A video PES
            // without one gets no stamp.
            if (at + 14 <= p.size() && (p[at + 6] & 0xC0) == 0x80 && (p[at + 7] & 0x80)) {
                const unsigned char* t = &p[at + 9];
                // The 33 bits are spread over five bytes as 3, 8, 7, 8 and 7, with marker bits
                // between them that the masks and shifts drop. The bytes 21 00 05 BF 21 give 65536
                // + 24448 + 16 = 90000, one second on the 90 kHz clock.
                const std::int64_t pts = (static_cast<std::int64_t>(t[0] & 0x0E) << 29) |
                                         (static_cast<std::int64_t>(t[1]) << 22) |
                                         (static_cast<std::int64_t>(t[2] & 0xFE) << 14) |
                                         (static_cast<std::int64_t>(t[3]) << 7) | (t[4] >> 1);
                map.stamps.emplace_back(at, pts);
            }
        }
        // Each branch above gives at least 4, so the walk moves forward and must end.
        at += length;
    }
    // Without video the whole stream counts as header, and run then sends it in one piece.
    if (!seenVideo)
        map.headerSize = p.size();
    return map;
}

// The largest piece of stream data in bytes. The system header is not split, whatever its size.
const std::size_t REAL_PLAY_PIECE = 8192;

// One real-play session: a thread that sends the channel's program stream once.
struct RealPlay {
    int handle = -1;
    REALDATACALLBACK callback = nullptr;
    void* user = nullptr;
    // Filled before the thread starts and left unchanged afterwards, which is why run reads it
    // without the lock.
    std::vector<unsigned char> stream;
    // Guards stopping, the one field that changes while the thread runs.
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    // Destroying a std::thread that is still joinable ends the process, so a session that nobody
    // stopped is stopped here.
    ~RealPlay() { stop(); }

    // Returns once the thread has left the callback and ended.
    void stop() {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Set under the lock, so the thread cannot test the flag, miss the wake and then sleep
            // on until its next deadline.
            stopping = true;
        }
        wake.notify_all();
        // False after an earlier join and for a session whose thread never started, so stop may be
        // called again by the destructor.
        if (thread.joinable())
            thread.join();
    }

    // False once stopping.
    bool waitUntil(std::chrono::steady_clock::time_point when) {
        std::unique_lock<std::mutex> guard(lock);
        // wait_until returns the predicate's value: a stop ends the wait early, and a time already
        // past returns at once with the current flag.
        return !wake.wait_until(guard, when, [this] { return stopping; });
    }

    // Drops empty pieces, so a stream that begins with video gets no header callback. The callback
    // receives the buffer itself, not a copy; the const_cast just meets its signature.
    void send(unsigned int type, const unsigned char* data, std::size_t size) {
        if (callback && size)
            callback(handle, type, const_cast<unsigned char*>(data), static_cast<unsigned int>(size), user);
    }

    // Runs on the session's own thread and holds no lock during a callback, so stop can set its
    // flag while one is in progress. That flag is noticed at the next waitUntil.
    void run() {
        const StreamMap map = mapStream(stream);
        const auto start = std::chrono::steady_clock::now();
        // The time is already due, so this does not delay; it catches a stop that came before the
        // first send.
        if (!waitUntil(start))
            return;
        send(NET_DVR_SYSHEAD, stream.data(), map.headerSize);
        // As a recorder sends its frames: each piece ends where the next stamped PES begins and goes when the clock
        // reaches the PTS of the frame it carries, so a frame is never held back for the later ones beside it.
        const std::int64_t first = map.stamps.empty() ? 0 : map.stamps.front().second;
        // The highest PTS met so far. It does not go back, so a frame with a smaller PTS than the
        // one before it leaves without a further wait.
        std::int64_t due = first;
        std::size_t stamp = 0;
        // Takes in the stamps up to this piece's start, then cuts the piece at the next one. With
        // stamps at 100 and 5000 in a stream of 20000 bytes, the pieces are 100 to 5000, 5000 to
        // 13192 and 13192 to 20000.
        for (std::size_t at = map.headerSize; at < stream.size();) {
            while (stamp < map.stamps.size() && map.stamps[stamp].first <= at)
                due = std::max(due, map.stamps[stamp++].second);
            std::size_t end = std::min(stream.size(), at + REAL_PLAY_PIECE);
            if (stamp < map.stamps.size())
                end = std::min(end, map.stamps[stamp].first);
            // PTS ticks run at 90 kHz, so 3600 ticks become 3600 * 1000 / 90 = 40000 microseconds.
            // Multiplying first keeps the fraction, and measuring from start keeps the time spent
            // in callbacks from adding up.
            if (!waitUntil(start + std::chrono::microseconds((due - first) * 1000 / 90)))
                return;
            send(NET_DVR_STREAMDATA, stream.data() + at, end - at);
            at = end;
        }
        // ffmpeg's files end in padding; a recorder's stream ends with the program end code.
        static const unsigned char programEnd[] = {0x00, 0x00, 0x01, 0xB9};
        // The size test comes first because stream.end() - 4 would otherwise point before the
        // buffer.
        if (stream.size() < 4 || !std::equal(programEnd, programEnd + 4, stream.end() - 4))
            send(NET_DVR_STREAMDATA, programEnd, sizeof programEnd);
    }
};

// Moves the sessions out under the lock and joins them without it, as a callback still in progress
// may make calls that need that lock. It must not run on a session's own thread, which would wait
// for itself.
void stopRealPlays() {
    std::map<int, std::shared_ptr<RealPlay>> plays;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        plays.swap(state().realPlays);
    }
    for (auto& play : plays)
        play.second->stop();
}

// The device of a live login, read from the world; null with the error set when there is none.
const Json::Value* loggedInDevice(int loginId, const Json::Value& world, std::string& serial) {
    // The serial goes back to the caller for its failure lookups. The device pointer leads into
    // world, so the caller has to keep that object while using it.
    serial = serialOf(loginId);
    if (serial.empty()) {
        lastError = NET_DVR_USER_NOT_FOUND;
        return nullptr;
    }
    // A login can outlive its device when the world changes after the login; that is answered as a
    // failed connection, not as an unknown login.
    const Json::Value* device = NvrWorld::findDevice(world, "serial", serial);
    if (!device)
        lastError = NET_DVR_NETWORK_FAIL_CONNECT;
    return device;
}

// The scripted failure of the call on this channel, else of the call.
unsigned channelFailure(const std::string& serial, const std::string& call, int channel) {
    // "NET_DVR_RealPlay_V30/3" is tried before "NET_DVR_RealPlay_V30". The plain name is looked up
    // only when the channel has no failure of its own.
    if (unsigned error = NvrWorld::takeFailure(serial, call + "/" + std::to_string(channel)))
        return error;
    return NvrWorld::takeFailure(serial, call);
}

// The alarm and playback senders, ended by the clean-up (below, with the rest of their state).
void endMediaSenders();

} // namespace

extern "C" {

int NET_DVR_Init() {
    NvrWorld::journal("NET_DVR_Init", Json::Value());
    try {
        // No device is involved yet, hence the null.
        if (unsigned error = NvrWorld::failureOf(NvrWorld::read(), nullptr, "NET_DVR_Init"))
            return fail(error);
    } catch (const NvrWorld::Error&) {
        return fail(NET_DVR_WORLD_ERROR);
    }
    std::lock_guard<std::mutex> guard(state().lock);
    // A flag, not a count: after several Init calls, one clean-up ends them all.
    state().initialised = true;
    return 1;
}

int NET_DVR_Cleanup() {
    NvrWorld::journal("NET_DVR_Cleanup", Json::Value());
    // The threads end first, with the state lock free. An alarm sender takes that lock to fetch
    // the callback, so joining it with the lock held could wait for ever.
    stopRealPlays();
    endMediaSenders();
    std::lock_guard<std::mutex> guard(state().lock);
    state().initialised = false;
    state().callback = nullptr;
    state().user = nullptr;
    state().logins.clear();
    state().upgrades.clear();
    return 1;
}

// The values go to the journal and change no wait in this code; the same holds for SetReconnect.
int NET_DVR_SetConnectTime(unsigned int waitMilliseconds, unsigned int attempts) {
    Json::Value line(Json::objectValue);
    line["wait"] = waitMilliseconds;
    line["attempts"] = attempts;
    NvrWorld::journal("NET_DVR_SetConnectTime", line);
    return initialised() ? 1 : fail(NET_DVR_NOINIT);
}

int NET_DVR_SetReconnect(unsigned int intervalMilliseconds, int enable) {
    Json::Value line(Json::objectValue);
    line["interval"] = intervalMilliseconds;
    line["enable"] = enable;
    NvrWorld::journal("NET_DVR_SetReconnect", line);
    return initialised() ? 1 : fail(NET_DVR_NOINIT);
}

int NET_DVR_SetDVRMessageCallBack_V30(MSGCallBack_V30 callback, void* user) {
    NvrWorld::journal("NET_DVR_SetDVRMessageCallBack_V30", fields("set", callback != nullptr));
    // Only setting a callback can fail by script. Removing one skips the world altogether.
    if (callback) {
        try {
            if (unsigned error = NvrWorld::failureOf(NvrWorld::read(), nullptr, "NET_DVR_SetDVRMessageCallBack_V30"))
                return fail(error);
        } catch (const NvrWorld::Error&) {
            return fail(NET_DVR_WORLD_ERROR);
        }
    }
    std::lock_guard<std::mutex> guard(state().lock);
    // Removal is also accepted before Init and after the clean-up, so a caller's shutdown may come
    // in either order.
    if (!state().initialised && callback)
        return fail(NET_DVR_NOINIT);
    // The pair changes under one lock and sendAlarms copies it under the same one, so a callback
    // is not called with another's user pointer. An alarm that copied the old pair just before may
    // still reach the old callback.
    state().callback = callback;
    state().user = user;
    return 1;
}

int NET_DVR_Login_V30(const char* address, unsigned short port, const char* user, const char* password,
                      NET_DVR_DEVICEINFO_V30* device) {
    Json::Value line(Json::objectValue);
    // Journalled before the checks, with null shown as empty text, so a rejected call is on record
    // too. The password is left out.
    line["address"] = address ? address : "";
    line["port"] = port;
    line["user"] = user ? user : "";
    NvrWorld::journal("NET_DVR_Login_V30", line);
    if (!initialised())
        return failHandle(NET_DVR_NOINIT);
    if (!address || !user || !password || !device)
        return failHandle(NET_DVR_PARAMETER_ERROR);
    try {
        const Json::Value world = NvrWorld::read();
        const Json::Value* found = nullptr;
        // The loop runs on after a match, so of several devices with the same address and port the
        // last one counts. A device without "sdkPort" listens on 8000.
        for (const Json::Value& candidate : world["devices"])
            if (candidate["ipv4"].asString() == address && candidate.get("sdkPort", 8000).asInt() == port)
                found = &candidate;
        if (!found) {
            // A script can make an unknown address answer late, as a connection attempt that times
            // out would.
            pause(NvrWorld::delayOf(world, nullptr, "unknownDevice"));
            return failHandle(NET_DVR_NETWORK_FAIL_CONNECT);
        }
        // Asked before activation and password, so a scripted failure hides both of those errors.
        if (unsigned error = NvrWorld::failureOf(world, found, "NET_DVR_Login_V30"))
            return failHandle(error);
        // An inactive device reports that state whatever the password is.
        if (!(*found)["activated"].asBool())
            return failHandle(NET_DVR_DEVICE_NOT_ACTIVATED);
        if (found->get("user", "admin").asString() != user || !NvrWorld::passwordMatches(*found, password))
            return failHandle(NET_DVR_PASSWORD_ERROR);
        // The caller's record is untouched by the failures above; it is cleared only once the
        // login is accepted.
        std::memset(device, 0, sizeof *device);
        const std::string serial = (*found)["serial"].asString();
        // A longer serial is cut to the field. One that fills it has no terminating zero, so
        // readers must go by the field's size.
        std::memcpy(device->serialNumber, serial.data(), std::min(serial.size(), sizeof device->serialNumber));
        // The record keeps each count in one byte, so the world's values must not exceed 255.
        device->analogChannels = static_cast<unsigned char>((*found)["channels"]["analog"].asUInt());
        device->ipChannels = static_cast<unsigned char>((*found)["channels"]["ip"].asUInt());
        std::lock_guard<std::mutex> guard(state().lock);
        // The first id is 0. Logging in to the same device again gives a second id, and each is
        // logged out on its own.
        const int id = state().nextLogin++;
        state().logins[id] = serial;
        return id;
    } catch (const NvrWorld::Error&) {
        return failHandle(NET_DVR_WORLD_ERROR);
    }
}

int NET_DVR_Logout_V30(int loginId) {
    NvrWorld::journal("NET_DVR_Logout_V30", fields("login", loginId));
    std::lock_guard<std::mutex> guard(state().lock);
    // Drops the id alone: real plays, alarm channels and playbacks opened with it run until their
    // own stop call. A second logout of the same id fails.
    return state().logins.erase(loginId) ? 1 : fail(NET_DVR_USER_NOT_FOUND);
}

unsigned int NET_DVR_GetLastError() {
    // Reading does not reset the code, so repeated calls on one thread give the same value.
    return lastError;
}

int NET_DVR_GetDVRConfig(int loginId, unsigned int command, int channel, void* buffer, unsigned int size,
                         unsigned int* returned) {
    Json::Value line(Json::objectValue);
    line["login"] = loginId;
    line["command"] = command;
    line["channel"] = channel;
    NvrWorld::journal("NET_DVR_GetDVRConfig", line);
    const std::string serial = serialOf(loginId);
    // Initialisation needs no test of its own here: a login requires Init, and the clean-up clears
    // the logins.
    if (serial.empty())
        return fail(NET_DVR_USER_NOT_FOUND);
    if (!buffer)
        return fail(NET_DVR_PARAMETER_ERROR);
    try {
        const Json::Value world = NvrWorld::read();
        const Json::Value* device = NvrWorld::findDevice(world, "serial", serial);
        if (!device)
            return fail(NET_DVR_NETWORK_FAIL_CONNECT);
        // The failure is scripted per command and channel, for example as
        // "NET_DVR_GetDVRConfig/7/2".
        if (unsigned error = NvrWorld::failureOf(world, device, "NET_DVR_GetDVRConfig/" + configKey(command, channel)))
            return fail(error);
        // An unknown command, a wrong buffer size and a scripted text of the wrong length all end
        // in this one error.
        if (!fillConfig(*device, command, channel, static_cast<unsigned char*>(buffer), size))
            return fail(NET_DVR_PARAMETER_ERROR);
        // Optional for the caller. A success has filled the whole buffer, so the count equals the
        // size asked for.
        if (returned)
            *returned = size;
        return 1;
    } catch (const NvrWorld::Error&) {
        return fail(NET_DVR_WORLD_ERROR);
    }
}

int NET_DVR_SetDVRConfig(int loginId, unsigned int command, int channel, const void* buffer, unsigned int size) {
    Json::Value line(Json::objectValue);
    line["login"] = loginId;
    line["command"] = command;
    line["channel"] = channel;
    NvrWorld::journal("NET_DVR_SetDVRConfig", line);
    const std::string serial = serialOf(loginId);
    if (serial.empty())
        return fail(NET_DVR_USER_NOT_FOUND);
    if (!buffer || size == 0)
        return fail(NET_DVR_PARAMETER_ERROR);
    try {
        // Looked up before the world is changed, so a write that fails by script leaves the stored
        // configs as they were.
        if (unsigned error = NvrWorld::takeFailure(serial, "NET_DVR_SetDVRConfig/" + configKey(command, channel)))
            return fail(error);
        NvrWorld::change([&](Json::Value& world) {
            // Stored as hex under the matching get command, where fillConfig looks first. The size
            // is not compared with the record type here; a later get that asks for another size is
            // refused.
            if (Json::Value* device = NvrWorld::findDevice(world, "serial", serial))
                (*device)["configs"][configKey(readCommandOf(command), channel)] =
                    hex(static_cast<const unsigned char*>(buffer), size);
        });
        return 1;
    } catch (const NvrWorld::Error&) {
        return fail(NET_DVR_WORLD_ERROR);
    }
}

int NET_DVR_Upgrade(int loginId, const char* imagePath) {
    NvrWorld::journal("NET_DVR_Upgrade", fields("login", loginId));
    const std::string serial = serialOf(loginId);
    if (serial.empty())
        return failHandle(NET_DVR_USER_NOT_FOUND);
    // The image is opened to prove that it can be read; its content plays no part.
    if (!imagePath || !std::ifstream(imagePath, std::ios::binary))
        return failHandle(NET_DVR_FILE_NOT_READABLE);
    try {
        const Json::Value world = NvrWorld::read();
        if (unsigned error =
                NvrWorld::failureOf(world, NvrWorld::findDevice(world, "serial", serial), "NET_DVR_Upgrade"))
            return failHandle(error);
    } catch (const NvrWorld::Error&) {
        return failHandle(NET_DVR_WORLD_ERROR);
    }
    std::lock_guard<std::mutex> guard(state().lock);
    // No thread is started. The upgrade moves on only as its state is polled.
    const int handle = state().nextUpgrade++;
    state().upgrades[handle] = Upgrade{serial, 0};
    return handle;
}

int NET_DVR_GetUpgradeState(int upgradeHandle) {
    std::string serial;
    std::size_t step = 0;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        auto found = state().upgrades.find(upgradeHandle);
        if (found == state().upgrades.end())
            return failHandle(NET_DVR_USER_NOT_FOUND);
        serial = found->second.serial;
        // Taken and advanced in one locked step, so two threads polling at once get different
        // steps. The first poll sees step 0.
        step = found->second.step++;
    }
    try {
        // 1 is the state at which the firmware changes below. Without a scripted list it stands,
        // so such an upgrade is done at its first poll.
        int result = 1;
        NvrWorld::change([&](Json::Value& world) {
            Json::Value* device = NvrWorld::findDevice(world, "serial", serial);
            if (!device) {
                result = -1;
                return;
            }
            const Json::Value& states = (*device)["upgrade"]["states"];
            // The last state repeats once the list is used up: with [2, 1] the polls answer 2, 1,
            // 1 and so on.
            if (states.isArray() && states.size() > 0)
                result =
                    states[std::min<Json::ArrayIndex>(static_cast<Json::ArrayIndex>(step), states.size() - 1)].asInt();
            // Done in the same change that settles the state, so a caller told 1 finds the new
            // firmware in the world. Later polls write the same value again.
            if (result == 1 && (*device)["upgrade"]["firmwareAfter"].isString())
                (*device)["firmware"] = (*device)["upgrade"]["firmwareAfter"];
        });
        Json::Value line(Json::objectValue);
        line["handle"] = upgradeHandle;
        line["state"] = result;
        NvrWorld::journal("NET_DVR_GetUpgradeState", line);
        return result;
    } catch (const NvrWorld::Error&) {
        return failHandle(NET_DVR_WORLD_ERROR);
    }
}

// Live media.

int NET_DVR_RealPlay_V30(int loginId, const NET_DVR_CLIENTINFO* client, REALDATACALLBACK callback, void* user,
                         int blocked) {
    Json::Value line(Json::objectValue);
    line["login"] = loginId;
    line["channel"] = client ? client->channel : -1;
    // The top bit of linkMode reaches only the journal; the program stream played is the same
    // either way.
    line["sub"] = client ? (client->linkMode & 0x80000000u) != 0 : false;
    line["blocked"] = blocked;
    NvrWorld::journal("NET_DVR_RealPlay_V30", line);
    if (!client)
        return failHandle(NET_DVR_PARAMETER_ERROR);
    auto play = std::make_shared<RealPlay>();
    try {
        const Json::Value world = NvrWorld::read();
        std::string serial;
        const Json::Value* device = loggedInDevice(loginId, world, serial);
        if (!device)
            return -1;
        if (unsigned error = channelFailure(serial, "NET_DVR_RealPlay_V30", client->channel))
            return failHandle(error);
        const Json::Value& media = NvrWorld::channelMedia(*device, client->channel);
        // The whole file is loaded before a thread exists, so missing media fails this call
        // instead of ending a session silently.
        play->stream = fileBytes(NvrWorld::mediaFile(media["programStream"]));
        if (play->stream.empty())
            return failHandle(NET_DVR_NO_MEDIA);
    } catch (const NvrWorld::Error&) {
        return failHandle(NET_DVR_WORLD_ERROR);
    }
    // Set, like the handle, before the thread starts, because run uses these fields without a
    // lock.
    play->callback = callback;
    play->user = user;
    std::lock_guard<std::mutex> guard(state().lock);
    play->handle = state().nextRealPlay++;
    // The thread gets a raw pointer. Ownership stays with this map or with whoever stops the play,
    // and both join before letting go. A shared pointer held by the thread could make it the last
    // owner, which would then have to join itself.
    state().realPlays[play->handle] = play;
    // The session starts under the lock, so a stop finds its thread.
    play->thread = std::thread([raw = play.get()] { raw->run(); });
    lastError = NET_DVR_NOERROR;
    return play->handle;
}

int NET_DVR_StopRealPlay(int realHandle) {
    NvrWorld::journal("NET_DVR_StopRealPlay", fields("handle", realHandle));
    std::shared_ptr<RealPlay> play;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        auto found = state().realPlays.find(realHandle);
        if (found == state().realPlays.end())
            return fail(NET_DVR_USER_NOT_FOUND);
        if (found->second->thread.get_id() == std::this_thread::get_id())
            return fail(NET_DVR_PARAMETER_ERROR); // its own callback cannot wait for itself
        play = found->second;
        // Erased under the lock, so of two stops at the same moment only one finds the handle and
        // joins the thread.
        state().realPlays.erase(found);
    }
    // Done without the state lock, because the callback being waited for may itself make a call
    // that takes it. Once this returns, no further data arrives for the handle.
    play->stop();
    return 1;
}

int NET_DVR_CaptureJPEGPicture_NEW(int loginId, int channel, const NET_DVR_JPEGPARA* parameters, char* buffer,
                                   unsigned int bufferSize, unsigned int* returned) {
    Json::Value line(Json::objectValue);
    line["login"] = loginId;
    line["channel"] = channel;
    line["size"] = bufferSize;
    line["pictureSize"] = parameters ? parameters->pictureSize : -1;
    NvrWorld::journal("NET_DVR_CaptureJPEGPicture_NEW", line);
    if (!parameters || !buffer || !returned)
        return fail(NET_DVR_PARAMETER_ERROR);
    try {
        const Json::Value world = NvrWorld::read();
        std::string serial;
        const Json::Value* device = loggedInDevice(loginId, world, serial);
        if (!device)
            return 0;
        const std::vector<unsigned char> picture =
            fileBytes(NvrWorld::mediaFile(NvrWorld::channelMedia(*device, channel)["jpeg"]));
        if (picture.empty())
            return fail(NET_DVR_NO_MEDIA);
        *returned = static_cast<unsigned int>(picture.size());
        // The picture's size is already stored, so a scripted failure or a short buffer still
        // tells the caller how much room is needed.
        if (unsigned error = channelFailure(serial, "NET_DVR_CaptureJPEGPicture_NEW", channel))
            return fail(error);
        // A 5000-byte picture and a 4096-byte buffer fail here with 5000 in returned and the
        // buffer untouched; a second call with enough room then works.
        if (picture.size() > bufferSize)
            return fail(NET_DVR_NOENOUGH_BUF);
        std::memcpy(buffer, picture.data(), picture.size());
        lastError = NET_DVR_NOERROR;
        return 1;
    } catch (const NvrWorld::Error&) {
        return fail(NET_DVR_WORLD_ERROR);
    }
}

int NET_DVR_GetRtspConfig(int loginId, unsigned int command, NET_DVR_RTSPCFG* record, unsigned int size) {
    Json::Value line(Json::objectValue);
    line["login"] = loginId;
    line["command"] = command;
    NvrWorld::journal("NET_DVR_GetRtspConfig", line);
    if (!record || size != sizeof(NET_DVR_RTSPCFG))
        return fail(NET_DVR_PARAMETER_ERROR);
    try {
        const Json::Value world = NvrWorld::read();
        std::string serial;
        const Json::Value* device = loggedInDevice(loginId, world, serial);
        if (!device)
            return 0;
        if (unsigned error = NvrWorld::takeFailure(serial, "NET_DVR_GetRtspConfig"))
            return fail(error);
        std::memset(record, 0, sizeof *record);
        record->enable = 1;
        // A device without "rtspPort" answers 554, the standard RTSP port.
        record->port = static_cast<std::uint16_t>(device->get("rtspPort", 554).asUInt());
        lastError = NET_DVR_NOERROR;
        return 1;
    } catch (const NvrWorld::Error&) {
        return fail(NET_DVR_WORLD_ERROR);
    }
}

} // extern "C"

// Alarm inputs, relays, PTZ, recording search, playback and voice talk.
namespace {

// "YYYY-MM-DDThh:mm:ss" of a recorder time; texts of that form order as the times do.
std::string timeText(const NET_DVR_TIME& time) {
    // The remainders hold each part to its printed width, so the text has a fixed 19 characters
    // and fits the array. The leading zeros matter for comparing: "05" sorts before "10", while
    // "5" would not.
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", time.year % 10000, time.month % 100,
                  time.day % 100, time.hour % 100, time.minute % 100, time.second % 100);
    return text;
}

// True only when all six parts were read. The record is cleared first, so a text that ends after
// the day leaves the time of day at zero and gives false. Anything after the seconds is ignored.
bool parseTime(const std::string& text, NET_DVR_TIME& time) {
    time = NET_DVR_TIME{};
    return std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u", &time.year, &time.month, &time.day, &time.hour,
                       &time.minute, &time.second) == 6;
}

// The device of a live login in a world just read; null when either is gone.
const Json::Value* deviceOfLogin(const Json::Value& world, int loginId) {
    // An unknown login and a vanished device give the same null. Callers that test it report an
    // unknown login for both, unlike those using loggedInDevice.
    const std::string serial = serialOf(loginId);
    return serial.empty() ? nullptr : NvrWorld::findDevice(world, "serial", serial);
}

// The recording files of a channel ("recordings": {"<channel>": {"searching": n, "files": [...]}}).
const Json::Value& recordingsOf(const Json::Value& device, int channel) {
    // A channel without recordings gives a null value, which later lookups and loops treat as
    // empty.
    return device["recordings"][std::to_string(channel)];
}

// The timeline is a copy taken at setup, so later changes of the world do not reach a running
// channel. closing is guarded by the media lock. The sender holds a shared pointer, which keeps
// the channel alive after it leaves the map.
struct AlarmChannel {
    int loginId = -1;
    Json::Value timeline;
    bool closing = false;
    std::condition_variable wake;
    std::thread sender;
};

// A snapshot made when the search opens: the matching files, the position of the next one, how
// many "still searching" answers are due, and the failure to give after those.
struct Find {
    std::vector<Json::Value> files;
    std::size_t next = 0;
    int searching = 0;
    unsigned nextFailure = 0;
};

// The flags are set by the control calls and read by the sender, both under the media lock.
// started and stopping are never taken back; only paused switches both ways.
struct Playback {
    std::string stream;
    PlayDataCallBack_V40 callback = nullptr;
    void* user = nullptr;
    bool started = false;
    bool paused = false;
    bool stopping = false;
    std::condition_variable wake;
    std::thread sender;
};

// Keeps the serial rather than the login id, so sending goes on working after a logout.
struct Voice {
    std::string serial;
    unsigned int channel = 0;
};

// Alarms, searches, playbacks and voice sessions draw handles from one counter, so a handle of one
// kind does not match an entry of another.
struct MediaState {
    std::mutex lock;
    std::map<int, std::shared_ptr<AlarmChannel>> alarms;
    std::map<int, Find> finds;
    std::map<int, std::shared_ptr<Playback>> playbacks;
    std::map<int, Voice> voices;
    int nextHandle = 0;

    // At process exit, as a last resort: NET_DVR_Cleanup has ended them before the library goes.
    ~MediaState() { endSenders(); }

    // Ends the alarm and playback senders and drops their channels; outside every lock, as senders take them.
    void endSenders() {
        std::map<int, std::shared_ptr<AlarmChannel>> closing;
        std::map<int, std::shared_ptr<Playback>> stopping;
        {
            std::lock_guard<std::mutex> guard(lock);
            // With the maps emptied under the lock, a close or stop at the same time no longer
            // finds its handle, and each thread is joined by one side only.
            closing.swap(alarms);
            stopping.swap(playbacks);
            for (auto& entry : closing) {
                entry.second->closing = true;
                entry.second->wake.notify_all();
            }
            for (auto& entry : stopping) {
                entry.second->stopping = true;
                entry.second->wake.notify_all();
            }
        }
        // The lock has to be free by now, since a sender takes it again after each callback. A
        // channel with an empty timeline has no thread, hence the joinable test.
        for (auto& entry : closing)
            if (entry.second->sender.joinable())
                entry.second->sender.join();
        for (auto& entry : stopping)
            if (entry.second->sender.joinable())
                entry.second->sender.join();
    }
};

MediaState& media() {
    static MediaState instance;
    return instance;
}

void endMediaSenders() {
    media().endSenders();
}

// Plays the timeline: each entry waits "after" ms past the previous one, then reports input "input" (or a lost
// signal) through the message callback, which runs outside every lock of the stand-in.
void sendAlarms(std::shared_ptr<AlarmChannel> channel) {
    // Held except during a callback and inside the wait, so closing cannot be set unseen between
    // its test and the sleep.
    std::unique_lock<std::mutex> guard(media().lock);
    for (const Json::Value& entry : channel->timeline) {
        const auto wait = std::chrono::milliseconds(std::min(entry.get("after", 0).asInt(), 60000));
        // The result is the flag itself, so a close ends the thread at once, even in the middle of
        // a long wait.
        if (channel->wake.wait_for(guard, wait, [&] { return channel->closing; }))
            return;
        MSGCallBack_V30 callback = nullptr;
        void* user = nullptr;
        {
            // The state lock is taken while the media lock is held. Code that took them in the
            // opposite order could deadlock with this thread.
            std::lock_guard<std::mutex> sdk(state().lock);
            callback = state().callback;
            user = state().user;
        }
        // The entry is used up all the same; it is not kept for a callback set later.
        if (!callback)
            continue;
        NET_DVR_ALARMER alarmer{};
        alarmer.loginId = channel->loginId;
        // Only the first eight bytes are filled, the type at offset 0 and the input at offset 4;
        // the rest stays zero.
        char alarm[268] = {};
        const std::int32_t type = entry.get("signalLost", false).asBool() ? ALARM_TYPE_SIGNAL_LOST : ALARM_TYPE_INPUT;
        const std::int32_t input = entry.get("input", 0).asInt();
        std::memcpy(alarm, &type, sizeof type);
        std::memcpy(alarm + sizeof type, &input, sizeof input);
        // Released so that the callback may call functions that need this lock, such as starting
        // or stopping a playback.
        guard.unlock();
        callback(COMM_ALARM_V30, &alarmer, alarm, sizeof alarm, user);
        Json::Value line(Json::objectValue);
        line["login"] = channel->loginId;
        line["type"] = type;
        line["input"] = input;
        // Written after the callback returns, so the line in the journal means that the alarm has
        // been handled.
        NvrWorld::journal("COMM_ALARM_V30", line);
        guard.lock();
    }
}

// Where the program stream's first video packet starts; its size when there is none.
std::size_t firstVideoPacket(const std::vector<unsigned char>& bytes) {
    // Looks at every position, where mapStream follows the lengths. The mask accepts 0xE0 to 0xEF,
    // and adding 3 to i instead of subtracting from the size makes a buffer under four bytes skip
    // the loop.
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] & 0xF0) == 0xE0)
            return i;
    return bytes.size();
}

const std::size_t PLAYBACK_CHUNK = 8192;

// From the first play command on: the stream header, then the rest in 8 KiB chunks, as fast as the callback takes
// them; a pause holds the next chunk back, a stop ends the sending.
void sendPlayback(int handle, std::shared_ptr<Playback> playback) {
    std::unique_lock<std::mutex> guard(media().lock);
    // The file is not opened before the start command. A stop that comes first ends the thread
    // without any callback.
    playback->wake.wait(guard, [&] { return playback->stopping || playback->started; });
    if (playback->stopping)
        return;
    const std::string stream = playback->stream;
    // The file is read with the lock released, so loading a large recording does not hold up the
    // other media calls.
    guard.unlock();
    const std::vector<unsigned char> bytes = fileBytes(stream);
    guard.lock();
    const std::size_t header = firstVideoPacket(bytes);
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        // Pause and stop take effect here, between chunks; a chunk already handed over is not
        // interrupted.
        playback->wake.wait(guard, [&] { return playback->stopping || !playback->paused; });
        // A missing callback ends the sending for good, so it has to be set before the start
        // command.
        if (playback->stopping || !playback->callback)
            return;
        // Header data exists only when something precedes the first video packet. With that packet
        // at 40 in a file of 10000 bytes, the callback gets 40 header bytes, then 8192 and 1768 of
        // stream data.
        const unsigned int type = offset == 0 && header > 0 ? NET_DVR_SYSHEAD : NET_DVR_STREAMDATA;
        const std::size_t size = type == NET_DVR_SYSHEAD ? header : std::min(PLAYBACK_CHUNK, bytes.size() - offset);
        // Callback and user are copied together under the lock, so a replacement made during a
        // call applies from the next chunk.
        PlayDataCallBack_V40 callback = playback->callback;
        void* user = playback->user;
        guard.unlock();
        callback(handle, type, const_cast<unsigned char*>(bytes.data() + offset), static_cast<unsigned int>(size),
                 user);
        guard.lock();
        offset += size;
    }
}

Json::Value ptzLine(int loginId, int channel, unsigned int command) {
    Json::Value line(Json::objectValue);
    line["login"] = loginId;
    line["channel"] = channel;
    line["command"] = command;
    return line;
}

// The scripted failure and delay of a PTZ call; 0 when it may go on.
unsigned ptzOutcome(int loginId, const std::string& call) {
    try {
        const Json::Value world = NvrWorld::read();
        const Json::Value* device = deviceOfLogin(world, loginId);
        if (!device)
            return NET_DVR_USER_NOT_FOUND;
        // The delay comes before the failure, so a scripted error also arrives late.
        pause(NvrWorld::delayOf(world, device, call));
        return NvrWorld::failureOf(world, device, call);
    } catch (const NvrWorld::Error&) {
        return NET_DVR_WORLD_ERROR;
    }
}

} // namespace

extern "C" {

int NET_DVR_SetupAlarmChan_V30(int loginId) {
    NvrWorld::journal("NET_DVR_SetupAlarmChan_V30", fields("login", loginId));
    auto channel = std::make_shared<AlarmChannel>();
    channel->loginId = loginId;
    try {
        const Json::Value world = NvrWorld::read();
        const Json::Value* device = deviceOfLogin(world, loginId);
        if (!device)
            return failHandle(NET_DVR_USER_NOT_FOUND);
        if (unsigned error = NvrWorld::failureOf(world, device, "NET_DVR_SetupAlarmChan_V30"))
            return failHandle(error);
        channel->timeline = (*device)["alarmInputs"];
    } catch (const NvrWorld::Error&) {
        return failHandle(NET_DVR_WORLD_ERROR);
    }
    std::lock_guard<std::mutex> guard(media().lock);
    const int handle = media().nextHandle++;
    // The new thread first waits for the lock held here, so no alarm goes out before the channel
    // is in the map. An empty timeline needs no thread, yet the caller still gets a handle to
    // close.
    if (channel->timeline.isArray() && channel->timeline.size() > 0)
        channel->sender = std::thread(sendAlarms, channel);
    media().alarms[handle] = channel;
    return handle;
}

int NET_DVR_CloseAlarmChan_V30(int alarmHandle) {
    NvrWorld::journal("NET_DVR_CloseAlarmChan_V30", fields("handle", alarmHandle));
    std::shared_ptr<AlarmChannel> channel;
    {
        std::lock_guard<std::mutex> guard(media().lock);
        auto found = media().alarms.find(alarmHandle);
        if (found == media().alarms.end())
            return fail(NET_DVR_USER_NOT_FOUND);
        channel = found->second;
        media().alarms.erase(found);
        channel->closing = true;
    }
    channel->wake.notify_all();
    // Waits for a callback in progress, so no alarm of this channel follows the return. For the
    // same reason the channel's own callback must not close it.
    if (channel->sender.joinable())
        channel->sender.join();
    return 1;
}

int NET_DVR_SetAlarmOut(int loginId, int output, int on) {
    Json::Value line(Json::objectValue);
    line["login"] = loginId;
    line["output"] = output;
    line["on"] = on;
    NvrWorld::journal("NET_DVR_SetAlarmOut", line);
    const std::string serial = serialOf(loginId);
    if (serial.empty())
        return fail(NET_DVR_USER_NOT_FOUND);
    if (output < 0 || output > 255)
        return fail(NET_DVR_PARAMETER_ERROR);
    try {
        const Json::Value before = NvrWorld::read();
        // The pause falls before the change, so during it other readers still see the relay's old
        // state.
        pause(NvrWorld::delayOf(before, deviceOfLogin(before, loginId), "NET_DVR_SetAlarmOut"));
        unsigned error = 0;
        NvrWorld::change([&](Json::Value& world) {
            // Looked up again because the world may have changed during the pause.
            Json::Value* device = NvrWorld::findDevice(world, "serial", serial);
            if (!device) {
                error = NET_DVR_NETWORK_FAIL_CONNECT;
                return;
            }
            error = NvrWorld::failureOf(world, device, "NET_DVR_SetAlarmOut");
            // Output 3 on a device without relays makes a list of four, with null in the first
            // three places. The range check above bounds how far the list can grow.
            if (!error)
                (*device)["relays"][static_cast<Json::ArrayIndex>(output)] = on != 0;
        });
        return error ? fail(error) : 1;
    } catch (const NvrWorld::Error&) {
        return fail(NET_DVR_WORLD_ERROR);
    }
}

int NET_DVR_PTZControl_Other(int loginId, int channel, unsigned int command, unsigned int stop) {
    Json::Value line = ptzLine(loginId, channel, command);
    line["stop"] = stop;
    NvrWorld::journal("NET_DVR_PTZControl_Other", line);
    // A PTZ command leaves the world as it is; its trace is the journal line above.
    const unsigned error = ptzOutcome(loginId, "NET_DVR_PTZControl_Other");
    return error ? fail(error) : 1;
}

int NET_DVR_PTZControlWithSpeed_Other(int loginId, int channel, unsigned int command, unsigned int stop,
                                      unsigned int speed) {
    Json::Value line = ptzLine(loginId, channel, command);
    line["stop"] = stop;
    line["speed"] = speed;
    NvrWorld::journal("NET_DVR_PTZControlWithSpeed_Other", line);
    // The speed is journalled as given, without a range check.
    const unsigned error = ptzOutcome(loginId, "NET_DVR_PTZControlWithSpeed_Other");
    return error ? fail(error) : 1;
}

int NET_DVR_PTZPreset_Other(int loginId, int channel, unsigned int command, unsigned int preset) {
    Json::Value line = ptzLine(loginId, channel, command);
    line["preset"] = preset;
    NvrWorld::journal("NET_DVR_PTZPreset_Other", line);
    // Failure and delay are scripted for the function as a whole, not for one channel or preset.
    const unsigned error = ptzOutcome(loginId, "NET_DVR_PTZPreset_Other");
    return error ? fail(error) : 1;
}

int NET_DVR_FindFile_V30(int loginId, NET_DVR_FILECOND* condition) {
    // Tested before the journal line, since the line is made from the condition; a null condition
    // therefore leaves no entry.
    if (!condition)
        return failHandle(NET_DVR_PARAMETER_ERROR);
    const std::string start = timeText(condition->startTime);
    const std::string stop = timeText(condition->stopTime);
    Json::Value line(Json::objectValue);
    line["login"] = loginId;
    line["channel"] = condition->channel;
    line["fileType"] = condition->fileType;
    line["locked"] = condition->isLocked;
    line["start"] = start;
    line["stop"] = stop;
    NvrWorld::journal("NET_DVR_FindFile_V30", line);
    Find find;
    try {
        const Json::Value world = NvrWorld::read();
        const Json::Value* device = deviceOfLogin(world, loginId);
        if (!device)
            return failHandle(NET_DVR_USER_NOT_FOUND);
        if (unsigned error = NvrWorld::failureOf(world, device, "NET_DVR_FindFile_V30"))
            return failHandle(error);
        const Json::Value& recordings = recordingsOf(*device, condition->channel);
        find.searching = recordings.get("searching", 0).asInt();
        // Fixed when the search opens, so a later change of the script does not affect this
        // handle.
        find.nextFailure = NvrWorld::failureOf(world, device, "NET_DVR_FindNextFile_V30");
        // Keeps the files that overlap the range, with both ends exclusive. A file from 10:00 to
        // 11:00 matches a search from 10:30 to 12:00, but not one from 11:00 to 12:00.
        for (const Json::Value& file : recordings["files"])
            if (file["end"].asString() > start && file["begin"].asString() < stop)
                find.files.push_back(file);
    } catch (const NvrWorld::Error&) {
        return failHandle(NET_DVR_WORLD_ERROR);
    }
    std::lock_guard<std::mutex> guard(media().lock);
    const int handle = media().nextHandle++;
    media().finds[handle] = std::move(find);
    return handle;
}

int NET_DVR_FindNextFile_V30(int findHandle, NET_DVR_FINDDATA_V30* result) {
    // Stands when the search had files and all were handed out. A search that matched none answers
    // NET_DVR_FILE_NOFIND instead.
    int answer = NET_DVR_NOMOREFILE;
    {
        std::lock_guard<std::mutex> guard(media().lock);
        auto found = media().finds.find(findHandle);
        if (found == media().finds.end() || !result)
            return failHandle(found == media().finds.end() ? NET_DVR_USER_NOT_FOUND : NET_DVR_PARAMETER_ERROR);
        Find& find = found->second;
        // The order of the branches is the order of the answers: with "searching" at 2 and one
        // file, the calls give still searching twice, then the file, then no more files.
        if (find.searching > 0) {
            --find.searching;
            answer = NET_DVR_ISFINDING;
        } else if (find.nextFailure) {
            // The failure is returned as the answer itself and is not used up, so each further
            // call repeats it.
            answer = static_cast<int>(find.nextFailure);
        } else if (find.next < find.files.size()) {
            const Json::Value& file = find.files[find.next++];
            std::memset(result, 0, sizeof *result);
            parseTime(file["begin"].asString(), result->startTime);
            parseTime(file["end"].asString(), result->stopTime);
            // The record was just cleared, so a name cut to the field still ends in a zero.
            std::strncpy(result->fileName, file.get("name", "").asCString(), sizeof result->fileName - 1);
            answer = NET_DVR_FILE_SUCCESS;
        } else if (find.files.empty()) {
            answer = NET_DVR_FILE_NOFIND;
        }
    }
    Json::Value line(Json::objectValue);
    line["handle"] = findHandle;
    line["answer"] = answer;
    NvrWorld::journal("NET_DVR_FindNextFile_V30", line);
    return answer;
}

int NET_DVR_FindClose_V30(int findHandle) {
    NvrWorld::journal("NET_DVR_FindClose_V30", fields("handle", findHandle));
    std::lock_guard<std::mutex> guard(media().lock);
    return media().finds.erase(findHandle) ? 1 : fail(NET_DVR_USER_NOT_FOUND);
}

int NET_DVR_PlayBackByTime(int loginId, int channel, NET_DVR_TIME* start, NET_DVR_TIME* stop, void*) {
    if (!start || !stop)
        return failHandle(NET_DVR_PARAMETER_ERROR);
    const std::string from = timeText(*start);
    const std::string to = timeText(*stop);
    Json::Value line(Json::objectValue);
    line["login"] = loginId;
    line["channel"] = channel;
    line["start"] = from;
    line["stop"] = to;
    NvrWorld::journal("NET_DVR_PlayBackByTime", line);
    // The times choose which file is played but do not trim it: the sender starts at the file's
    // first byte. A range without a matching file is no error, and the caller still gets a handle.
    auto playback = std::make_shared<Playback>();
    try {
        const Json::Value world = NvrWorld::read();
        const Json::Value* device = deviceOfLogin(world, loginId);
        if (!device)
            return failHandle(NET_DVR_USER_NOT_FOUND);
        if (unsigned error = NvrWorld::failureOf(world, device, "NET_DVR_PlayBackByTime"))
            return failHandle(error);
        // The first file that still runs at the start time: its "stream", else the channel's program stream.
        for (const Json::Value& file : recordingsOf(*device, channel)["files"])
            if (playback->stream.empty() && file["end"].asString() > from && file["begin"].asString() < to)
                playback->stream =
                    NvrWorld::mediaFile(file.get("stream", NvrWorld::channelMedia(*device, channel)["programStream"]));
    } catch (const NvrWorld::Error&) {
        return failHandle(NET_DVR_WORLD_ERROR);
    }
    std::lock_guard<std::mutex> guard(media().lock);
    const int handle = media().nextHandle++;
    // Started under the lock that sendPlayback takes first, so the playback is in the map before
    // its thread goes on.
    playback->sender = std::thread(sendPlayback, handle, playback);
    media().playbacks[handle] = playback;
    return handle;
}

int NET_DVR_SetPlayDataCallBack_V40(int playHandle, PlayDataCallBack_V40 callback, void* user) {
    NvrWorld::journal("NET_DVR_SetPlayDataCallBack_V40", fields("handle", playHandle));
    std::lock_guard<std::mutex> guard(media().lock);
    auto found = media().playbacks.find(playHandle);
    if (found == media().playbacks.end())
        return fail(NET_DVR_USER_NOT_FOUND);
    // A null callback is accepted here and makes a started sender end at its next chunk.
    found->second->callback = callback;
    found->second->user = user;
    return 1;
}

int NET_DVR_PlayBackControl(int playHandle, unsigned int command, unsigned int, unsigned int*) {
    Json::Value line(Json::objectValue);
    line["handle"] = playHandle;
    line["command"] = command;
    NvrWorld::journal("NET_DVR_PlayBackControl", line);
    std::shared_ptr<Playback> playback;
    {
        std::lock_guard<std::mutex> guard(media().lock);
        auto found = media().playbacks.find(playHandle);
        if (found == media().playbacks.end())
            return fail(NET_DVR_USER_NOT_FOUND);
        playback = found->second;
        // The commands only set flags; the sender acts on them after the wake below.
        switch (command) {
        case NET_DVR_PLAYSTART:
            playback->started = true;
            break;
        // Ends the sender but keeps the handle, so NET_DVR_StopPlayBack is still needed to release
        // it. A later start or restart does not revive the playback.
        case NET_DVR_PLAYSTOP:
            playback->stopping = true;
            break;
        // Also works before the start command, and then holds back even the header.
        case NET_DVR_PLAYPAUSE:
            playback->paused = true;
            break;
        case NET_DVR_PLAYRESTART:
            playback->paused = false;
            break;
        // Accepted without effect, as the pace is set by how fast the callback takes the data.
        case NET_DVR_PLAYFAST:
        case NET_DVR_PLAYSLOW:
        case NET_DVR_PLAYNORMAL:
            break;
        default:
            return fail(NET_DVR_PARAMETER_ERROR);
        }
    }
    // The shared pointer keeps the playback alive here, even if another thread removes the handle
    // after the lock is released.
    playback->wake.notify_all();
    return 1;
}

int NET_DVR_RefreshPlay(int playHandle) {
    NvrWorld::journal("NET_DVR_RefreshPlay", fields("handle", playHandle));
    std::lock_guard<std::mutex> guard(media().lock);
    // Tells whether the handle is live and changes nothing in the playback.
    return media().playbacks.count(playHandle) ? 1 : fail(NET_DVR_USER_NOT_FOUND);
}

int NET_DVR_StopPlayBack(int playHandle) {
    NvrWorld::journal("NET_DVR_StopPlayBack", fields("handle", playHandle));
    std::shared_ptr<Playback> playback;
    {
        std::lock_guard<std::mutex> guard(media().lock);
        auto found = media().playbacks.find(playHandle);
        if (found == media().playbacks.end())
            return fail(NET_DVR_USER_NOT_FOUND);
        // The sender cannot await itself: a stop from inside the data callback is refused.
        if (found->second->sender.get_id() == std::this_thread::get_id())
            return fail(NET_DVR_PARAMETER_ERROR);
        playback = found->second;
        media().playbacks.erase(found);
        playback->stopping = true;
    }
    playback->wake.notify_all();
    // No joinable test is needed: each stored playback has a thread, and erasing the handle leaves
    // the join to one caller. No data callback follows the return.
    playback->sender.join();
    return 1;
}

int NET_DVR_StartVoiceCom_MR_V30(int loginId, unsigned int voiceChannel, VoiceDataCallBack_MR_V30, void*) {
    Json::Value line(Json::objectValue);
    line["login"] = loginId;
    line["channel"] = voiceChannel;
    NvrWorld::journal("NET_DVR_StartVoiceCom_MR_V30", line);
    const std::string serial = serialOf(loginId);
    if (serial.empty())
        return failHandle(NET_DVR_USER_NOT_FOUND);
    try {
        const Json::Value world = NvrWorld::read();
        if (unsigned error = NvrWorld::failureOf(world, NvrWorld::findDevice(world, "serial", serial),
                                                 "NET_DVR_StartVoiceCom_MR_V30"))
            return failHandle(error);
    } catch (const NvrWorld::Error&) {
        return failHandle(NET_DVR_WORLD_ERROR);
    }
    // Neither the callback nor its user pointer is kept, so sound travels only from the caller to
    // the device.
    std::lock_guard<std::mutex> guard(media().lock);
    const int handle = media().nextHandle++;
    media().voices[handle] = Voice{serial, voiceChannel};
    return handle;
}

int NET_DVR_VoiceComSendData(int voiceHandle, char* buffer, unsigned int size) {
    Json::Value line(Json::objectValue);
    line["handle"] = voiceHandle;
    line["size"] = size;
    NvrWorld::journal("NET_DVR_VoiceComSendData", line);
    Voice voice;
    {
        std::lock_guard<std::mutex> guard(media().lock);
        auto found = media().voices.find(voiceHandle);
        if (found == media().voices.end())
            return fail(NET_DVR_USER_NOT_FOUND);
        // Copied so that the media lock is free while the world is read and written.
        voice = found->second;
    }
    // A null buffer with size 0 passes and appends an empty text.
    if (!buffer && size > 0)
        return fail(NET_DVR_PARAMETER_ERROR);
    try {
        unsigned error = 0;
        NvrWorld::change([&](Json::Value& world) {
            Json::Value* device = NvrWorld::findDevice(world, "serial", voice.serial);
            if (!device) {
                error = NET_DVR_NETWORK_FAIL_CONNECT;
                return;
            }
            error = NvrWorld::failureOf(world, device, "NET_DVR_VoiceComSendData");
            // Each send adds one text to the channel's list: the bytes 01 02 add "0102". The
            // packets stay separate and in order, so a reader can see how the sound was divided.
            if (!error)
                (*device)["voice"][std::to_string(voice.channel)].append(
                    hex(reinterpret_cast<const unsigned char*>(buffer), size));
        });
        return error ? fail(error) : 1;
    } catch (const NvrWorld::Error&) {
        return fail(NET_DVR_WORLD_ERROR);
    }
}

int NET_DVR_StopVoiceCom(int voiceHandle) {
    NvrWorld::journal("NET_DVR_StopVoiceCom", fields("handle", voiceHandle));
    std::lock_guard<std::mutex> guard(media().lock);
    // Only the session goes; the packets already sent stay in the world.
    return media().voices.erase(voiceHandle) ? 1 : fail(NET_DVR_USER_NOT_FOUND);
}

} // extern "C"
