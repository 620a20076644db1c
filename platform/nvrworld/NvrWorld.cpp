#include "NvrWorld.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <json/reader.h>
#include <json/writer.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace NvrWorld {

namespace {

const int PBKDF2_ITERATIONS = 10000;
const std::size_t SALT_BYTES = 16;
const std::size_t HASH_BYTES = 32;

std::string hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string unhex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string derive(const std::string& password, const std::string& salt, int iterations) {
    unsigned char out[HASH_BYTES];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1)
        throw Error("PBKDF2 failed");
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// Holds the world's exclusive lock for its life.
class WorldLock {
public:
    explicit WorldLock(const std::string& world) {
        const std::string path = world + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw Error("world lock " + path + ": " + std::strerror(errno));
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                throw Error("world lock " + path + ": " + std::strerror(errno));
            }
        }
    }
    ~WorldLock() { ::close(fd_); }
    WorldLock(const WorldLock&) = delete;
    WorldLock& operator=(const WorldLock&) = delete;

private:
    int fd_;
};

void requireText(const Json::Value& device, const std::string& where, const char* key, bool required) {
    const Json::Value& value = device[key];
    if (value.isNull()) {
        if (required)
            throw Error(where + " has no \"" + key + "\"");
        return;
    }
    if (!value.isString())
        throw Error(where + ": \"" + key + "\" must be a text");
}

void requireNumber(const Json::Value& device, const std::string& where, const char* key, long low, long high) {
    const Json::Value& value = device[key];
    if (value.isNull())
        return;
    if (!value.isInt() || value.asInt64() < low || value.asInt64() > high)
        throw Error(where + ": \"" + key + "\" must be a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high));
}

// Media of the served streams.

const std::int64_t DEFAULT_ORIGIN_MS = 1704067200000; // 2024-01-01T00:00:00

// Recorder time of "YYYY-MM-DDTHH:MM:SS[.mmm]" in milliseconds; false when malformed.
bool parseRecorderTime(const std::string& text, std::int64_t& ms) {
    std::tm parts{};
    int millis = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &used) != 6 ||
        used != 19)
        return false;
    if (text.size() > 19) {
        if (text.size() != 23 || text[19] != '.' || std::sscanf(text.c_str() + 20, "%3d", &millis) != 1)
            return false;
    }
    if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
        parts.tm_min > 59 || parts.tm_sec > 59)
        return false;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    ms = static_cast<std::int64_t>(timegm(&parts)) * 1000 + millis;
    return true;
}

void checkMedia(const Json::Value& world, const std::string& path) {
    std::int64_t ignored = 0;
    const Json::Value& origin = world["origin"];
    if (!origin.isNull() && (!origin.isString() || !parseRecorderTime(origin.asString(), ignored)))
        throw Error("world " + path + ": \"origin\" must be a time like 2026-01-05T10:00:00.000");
    const Json::Value& devices = world["devices"];
    for (Json::ArrayIndex i = 0; i < devices.size(); ++i) {
        const Json::Value& media = devices[i]["media"];
        const std::string where = "world " + path + ": device " + std::to_string(i);
        if (media.isNull())
            continue;
        if (!media.isObject())
            throw Error(where + ": \"media\" must be an object of channels");
        for (const std::string& channel : media.getMemberNames()) {
            const Json::Value& entry = media[channel];
            if (!entry.isObject())
                throw Error(where + ": media of channel " + channel + " must be an object");
            for (const char* key : {"programStream", "jpeg"})
                if (!entry[key].isNull() && !entry[key].isString())
                    throw Error(where + ": media of channel " + channel + ": \"" + key + "\" must be a path");
        }
    }
}

// Each record is the text of its bytes, two hexadecimal digits a byte, as the stand-in writes them itself.
void checkConfigs(const Json::Value& configs, const std::string& where) {
    if (configs.isNull())
        return;
    if (!configs.isObject())
        throw Error(where + ": \"configs\" must be an object of records");
    for (const std::string& key : configs.getMemberNames()) {
        const Json::Value& record = configs[key];
        const std::string text = record.isString() ? record.asString() : std::string();
        if (!record.isString() || text.size() % 2 != 0 ||
            text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw Error(where + ": config " + key + " must be hexadecimal digits, two a byte");
    }
}

void check(const Json::Value& world, const std::string& path) {
    if (!world.isObject())
        throw Error("world " + path + ": the top level must be an object");
    const Json::Value& devices = world["devices"];
    if (!devices.isNull() && !devices.isArray())
        throw Error("world " + path + ": \"devices\" must be a list");
    std::set<std::string> serials;
    std::set<std::string> macs;
    for (Json::ArrayIndex i = 0; i < devices.size(); ++i) {
        const Json::Value& device = devices[i];
        const std::string where = "world " + path + ": device " + std::to_string(i);
        if (!device.isObject())
            throw Error(where + " must be an object");
        requireText(device, where, "serial", true);
        requireText(device, where, "mac", true);
        requireText(device, where, "ipv4", true);
        for (const char* key : {"model", "oem", "firmware", "mask", "gateway", "keyRequest", "resetKey", "user"})
            requireText(device, where, key, false);
        if (device["serial"].asString().empty())
            throw Error(where + ": \"serial\" is empty");
        if (device["mac"].asString().size() != 17)
            throw Error(where + ": \"mac\" must be 17 characters");
        for (const char* key : {"sdkPort", "httpPort", "rtspPort"})
            requireNumber(device, where, key, 0, 65535);
        const Json::Value& flags = device["flags"];
        if (!flags.isNull() && (!flags.isArray() || flags.size() != 2 || !flags[0].isInt() || !flags[1].isInt()))
            throw Error(where + ": \"flags\" must be a list of two bytes");
        const Json::Value& upgrade = device["upgrade"];
        if (!upgrade.isNull()) {
            if (!upgrade.isObject() || !upgrade["states"].isArray())
                throw Error(where + ": \"upgrade\" must hold a list \"states\"");
            for (const Json::Value& state : upgrade["states"])
                if (!state.isInt())
                    throw Error(where + ": upgrade states must be whole numbers");
        }
        checkConfigs(device["configs"], where);
        if (!serials.insert(device["serial"].asString()).second)
            throw Error(where + ": serial " + device["serial"].asString() + " is used twice");
        if (!macs.insert(device["mac"].asString()).second)
            throw Error(where + ": mac " + device["mac"].asString() + " is used twice");
    }
    checkMedia(world, path);
}

Json::Value load(const std::string& path) {
    Json::Value world(Json::objectValue);
    world["devices"] = Json::Value(Json::arrayValue);
    if (path.empty())
        return world;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("world " + path + ": cannot be read: " + std::strerror(errno));
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &world, &errors))
        throw Error("world " + path + ": not JSON: " + errors);
    if (world.isObject() && world["devices"].isNull())
        world["devices"] = Json::Value(Json::arrayValue);
    check(world, path);
    return world;
}

void writeWhole(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.flush();
        if (!out)
            throw Error("world " + path + ": cannot be written");
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw Error("world " + path + ": cannot be replaced: " + std::strerror(errno));
}

template <class World> auto findIn(World& world, const char* key, const std::string& value) -> decltype(&world[0]) {
    auto& devices = world["devices"];
    for (Json::ArrayIndex i = 0; i < devices.size(); ++i) {
        auto& device = devices[i];
        if (device[key].isString() && device[key].asString() == value)
            return &device;
    }
    return nullptr;
}

} // namespace

std::string worldPath() {
    const char* path = std::getenv("ORLAN_NVR_WORLD");
    return path ? std::string(path) : std::string();
}

Json::Value read() {
    return load(worldPath());
}

void change(const std::function<void(Json::Value& world)>& edit) {
    const std::string path = worldPath();
    if (path.empty())
        throw Error("no world: ORLAN_NVR_WORLD is not set");
    WorldLock lock(path);
    Json::Value world = load(path);
    edit(world);
    check(world, path);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writeWhole(path, Json::writeString(writer, world) + "\n");
}

Json::Value* findDevice(Json::Value& world, const char* key, const std::string& value) {
    return findIn(world, key, value);
}

const Json::Value* findDevice(const Json::Value& world, const char* key, const std::string& value) {
    return findIn(world, key, value);
}

int delayOf(const Json::Value& world, const Json::Value* device, const std::string& name) {
    if (device && (*device)["delays"].isObject() && (*device)["delays"][name].isInt())
        return (*device)["delays"][name].asInt();
    if (world["delays"].isObject() && world["delays"][name].isInt())
        return world["delays"][name].asInt();
    return 0;
}

unsigned failureOf(const Json::Value& world, const Json::Value* device, const std::string& call) {
    if (device && (*device)["failures"].isObject() && (*device)["failures"][call].isUInt())
        return (*device)["failures"][call].asUInt();
    if (world["failures"].isObject() && world["failures"][call].isUInt())
        return world["failures"][call].asUInt();
    return 0;
}

Json::Value hashPassword(const std::string& password) {
    unsigned char salt[SALT_BYTES];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw Error("no random bytes for a salt");
    const std::string hash =
        derive(password, std::string(reinterpret_cast<char*>(salt), sizeof salt), PBKDF2_ITERATIONS);
    Json::Value record(Json::objectValue);
    record["salt"] = hex(salt, sizeof salt);
    record["hash"] = hex(reinterpret_cast<const unsigned char*>(hash.data()), hash.size());
    record["iterations"] = PBKDF2_ITERATIONS;
    return record;
}

bool passwordMatches(const Json::Value& device, const std::string& password) {
    const Json::Value& stored = device["password"];
    if (stored.isString())
        return stored.asString() == password;
    if (!stored.isObject() || !stored["salt"].isString() || !stored["hash"].isString() || !stored["iterations"].isInt())
        return false;
    const std::string expected = unhex(stored["hash"].asString());
    const std::string given = derive(password, unhex(stored["salt"].asString()), stored["iterations"].asInt());
    return expected.size() == given.size() && CRYPTO_memcmp(expected.data(), given.data(), given.size()) == 0;
}

void journal(const std::string& call, const Json::Value& fields) {
    const std::string path = worldPath();
    if (path.empty())
        return;
    Json::Value line = fields.isObject() ? fields : Json::Value(Json::objectValue);
    line["call"] = call;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string text = Json::writeString(writer, line) + "\n";
    // One write of an O_APPEND file: lines of several writers never interleave.
    const int fd = ::open((path + ".calls").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

// Media of the served streams.

std::int64_t originOf(const Json::Value& world) {
    std::int64_t ms = DEFAULT_ORIGIN_MS;
    const Json::Value& origin = world["origin"];
    if (origin.isString() && !parseRecorderTime(origin.asString(), ms))
        throw Error("\"origin\" must be a time like 2026-01-05T10:00:00.000");
    return ms;
}

namespace {

// The scripted entry of the call: a number, a list, or null.
template <class World>
auto scriptedEntry(World& world, const std::string& serial, const std::string& call) -> decltype(&world["failures"]) {
    auto* device = findIn(world, "serial", serial);
    if (device && (*device)["failures"].isObject() && (*device)["failures"].isMember(call))
        return &(*device)["failures"][call];
    if (world["failures"].isObject() && world["failures"].isMember(call))
        return &world["failures"][call];
    return nullptr;
}

} // namespace

unsigned takeFailure(const std::string& serial, const std::string& call) {
    const Json::Value world = read();
    const Json::Value* entry = scriptedEntry(world, serial, call);
    if (!entry)
        return 0;
    if (entry->isUInt())
        return entry->asUInt();
    if (!entry->isArray() || entry->empty())
        return 0;
    unsigned taken = 0;
    change([&](Json::Value& changed) {
        Json::Value* list = scriptedEntry(changed, serial, call);
        if (!list || !list->isArray() || list->empty())
            return;
        taken = (*list)[0].asUInt();
        Json::Value rest(Json::arrayValue);
        for (Json::ArrayIndex i = 1; i < list->size(); ++i)
            rest.append((*list)[i]);
        *list = rest;
    });
    return taken;
}

const Json::Value& channelMedia(const Json::Value& device, int channel) {
    static const Json::Value none;
    const Json::Value& media = device["media"];
    if (!media.isObject())
        return none;
    const Json::Value& found = media[std::to_string(channel)];
    return found.isObject() ? found : none;
}

std::string mediaFile(const Json::Value& path) {
    const std::string text = path.isString() ? path.asString() : std::string();
    if (text.empty() || text.front() == '/')
        return text;
    const std::string world = worldPath();
    const std::size_t slash = world.rfind('/');
    return slash == std::string::npos ? text : world.substr(0, slash + 1) + text;
}

} // namespace NvrWorld
