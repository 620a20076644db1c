#include "HCNetSDK.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "NvrWorld.h"

namespace {

struct Upgrade {
    std::string serial;
    std::size_t step = 0;
};

struct State {
    std::mutex lock;
    bool initialised = false;
    MSGCallBack_V30 callback = nullptr;
    void* user = nullptr;
    std::map<int, std::string> logins; // login id -> serial number
    std::map<int, Upgrade> upgrades;
    int nextLogin = 0;
    int nextUpgrade = 0;
};

State& state() {
    static State instance;
    return instance;
}

thread_local unsigned int lastError = NET_DVR_NOERROR;

int fail(unsigned int error) {
    lastError = error;
    return 0;
}

int failHandle(unsigned int error) {
    lastError = error;
    return -1;
}

bool initialised() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().initialised;
}

// The serial number of a live login; empty when there is none.
std::string serialOf(int loginId) {
    std::lock_guard<std::mutex> guard(state().lock);
    auto found = state().logins.find(loginId);
    return found == state().logins.end() ? std::string() : found->second;
}

std::string configKey(unsigned int command, int channel) {
    return std::to_string(command) + "/" + std::to_string(channel);
}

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
    const Json::Value& scripted = device["configs"][configKey(command, channel)];
    if (scripted.isString()) {
        const std::string text = scripted.asString();
        if (text.size() != 2 * static_cast<std::size_t>(size))
            return false;
        for (unsigned int i = 0; i < size; ++i)
            out[i] = static_cast<unsigned char>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
        return true;
    }
    std::memset(out, 0, size);
    switch (command) {
    case NET_DVR_GET_DEVICECFG_V40: {
        if (size != sizeof(NET_DVR_DEVICECFG_V40))
            return false;
        auto* record = reinterpret_cast<NET_DVR_DEVICECFG_V40*>(out);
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
        record->zoneHours = static_cast<signed char>(device["timeZone"]["hours"].asInt());
        record->zoneMinutes = static_cast<signed char>(device["timeZone"]["minutes"].asInt());
        return true;
    }
    default:
        return false;
    }
}

Json::Value fields(const char* key, const Json::Value& value) {
    Json::Value object(Json::objectValue);
    object[key] = value;
    return object;
}

void pause(int milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 60000)));
}

} // namespace

extern "C" {

int NET_DVR_Init() {
    NvrWorld::journal("NET_DVR_Init", Json::Value());
    try {
        if (unsigned error = NvrWorld::failureOf(NvrWorld::read(), nullptr, "NET_DVR_Init"))
            return fail(error);
    } catch (const NvrWorld::Error&) {
        return fail(NET_DVR_WORLD_ERROR);
    }
    std::lock_guard<std::mutex> guard(state().lock);
    state().initialised = true;
    return 1;
}

int NET_DVR_Cleanup() {
    NvrWorld::journal("NET_DVR_Cleanup", Json::Value());
    std::lock_guard<std::mutex> guard(state().lock);
    state().initialised = false;
    state().callback = nullptr;
    state().user = nullptr;
    state().logins.clear();
    state().upgrades.clear();
    return 1;
}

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
    if (callback) {
        try {
            if (unsigned error = NvrWorld::failureOf(NvrWorld::read(), nullptr, "NET_DVR_SetDVRMessageCallBack_V30"))
                return fail(error);
        } catch (const NvrWorld::Error&) {
            return fail(NET_DVR_WORLD_ERROR);
        }
    }
    std::lock_guard<std::mutex> guard(state().lock);
    if (!state().initialised && callback)
        return fail(NET_DVR_NOINIT);
    state().callback = callback;
    state().user = user;
    return 1;
}

int NET_DVR_Login_V30(const char* address, unsigned short port, const char* user, const char* password,
                      NET_DVR_DEVICEINFO_V30* device) {
    Json::Value line(Json::objectValue);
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
        for (const Json::Value& candidate : world["devices"])
            if (candidate["ipv4"].asString() == address && candidate.get("sdkPort", 8000).asInt() == port)
                found = &candidate;
        if (!found) {
            pause(NvrWorld::delayOf(world, nullptr, "unknownDevice"));
            return failHandle(NET_DVR_NETWORK_FAIL_CONNECT);
        }
        if (unsigned error = NvrWorld::failureOf(world, found, "NET_DVR_Login_V30"))
            return failHandle(error);
        if (!(*found)["activated"].asBool())
            return failHandle(NET_DVR_DEVICE_NOT_ACTIVATED);
        if (found->get("user", "admin").asString() != user || !NvrWorld::passwordMatches(*found, password))
            return failHandle(NET_DVR_PASSWORD_ERROR);
        std::memset(device, 0, sizeof *device);
        const std::string serial = (*found)["serial"].asString();
        std::memcpy(device->serialNumber, serial.data(), std::min(serial.size(), sizeof device->serialNumber));
        device->analogChannels = static_cast<unsigned char>((*found)["channels"]["analog"].asUInt());
        device->ipChannels = static_cast<unsigned char>((*found)["channels"]["ip"].asUInt());
        std::lock_guard<std::mutex> guard(state().lock);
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
    return state().logins.erase(loginId) ? 1 : fail(NET_DVR_USER_NOT_FOUND);
}

unsigned int NET_DVR_GetLastError() {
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
    if (serial.empty())
        return fail(NET_DVR_USER_NOT_FOUND);
    if (!buffer)
        return fail(NET_DVR_PARAMETER_ERROR);
    try {
        const Json::Value world = NvrWorld::read();
        const Json::Value* device = NvrWorld::findDevice(world, "serial", serial);
        if (!device)
            return fail(NET_DVR_NETWORK_FAIL_CONNECT);
        if (unsigned error = NvrWorld::failureOf(world, device, "NET_DVR_GetDVRConfig/" + configKey(command, channel)))
            return fail(error);
        if (!fillConfig(*device, command, channel, static_cast<unsigned char*>(buffer), size))
            return fail(NET_DVR_PARAMETER_ERROR);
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
        NvrWorld::change([&](Json::Value& world) {
            if (Json::Value* device = NvrWorld::findDevice(world, "serial", serial))
                (*device)["configs"][configKey(command, channel)] =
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
        step = found->second.step++;
    }
    try {
        int result = 1;
        NvrWorld::change([&](Json::Value& world) {
            Json::Value* device = NvrWorld::findDevice(world, "serial", serial);
            if (!device) {
                result = -1;
                return;
            }
            const Json::Value& states = (*device)["upgrade"]["states"];
            if (states.isArray() && states.size() > 0)
                result =
                    states[std::min<Json::ArrayIndex>(static_cast<Json::ArrayIndex>(step), states.size() - 1)].asInt();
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

} // extern "C"
