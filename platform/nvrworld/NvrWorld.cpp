#include "NvrWorld.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        if (!serials.insert(device["serial"].asString()).second)
            throw Error(where + ": serial " + device["serial"].asString() + " is used twice");
        if (!macs.insert(device["mac"].asString()).second)
            throw Error(where + ": mac " + device["mac"].asString() + " is used twice");
    }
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

} // namespace NvrWorld
