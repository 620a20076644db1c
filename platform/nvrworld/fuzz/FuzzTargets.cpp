/*
 * Turns a fuzzer's bytes into a world file with one recorder, then drives the SDK through login,
 * configuration reads and writes, and a recording search on it. The leading texts of the input
 * become configuration records in the order of the command table, and the rest become recording
 * files. The world must be written before NET_DVR_Init and the login, because the calls find the
 * device there. A call that fails just ends its step, while a broken rule about sizes, bounds or
 * round trips traps, so that the fuzzer sees a crash.
 */
#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <json/json.h>

#include "HCNetSDK.h"

namespace NvrFuzz {

namespace {

// A world of its own for the process, the journal beside it.
const std::string& worldPath() {
    // The lambda runs at the first call only, so every input of the process rewrites the same
    // file. It also sets ORLAN_NVR_WORLD, which is why records() must come here before its first
    // SDK call.
    static const std::string path = [] {
        char folder[] = "/tmp/nvr-fuzz-XXXXXX";
        const char* made = ::mkdtemp(folder);
        const std::string world = std::string(made ? made : "/tmp") + "/world.json";
        ::setenv("ORLAN_NVR_WORLD", world.c_str(), 1);
        return world;
    }();
    return path;
}

std::vector<std::string> texts(const std::uint8_t* data, std::size_t size) {
    // Starting with one empty text keeps back() valid. N NUL bytes give N + 1 texts: "a", NUL,
    // NUL, "b" becomes "a", "", "b".
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            out.emplace_back();
        else
            out.back() += static_cast<char>(data[i]);
    }
    return out;
}

// A write of 0 marks a command that is only read here; size is the exact byte count that a read
// must return.
struct Command {
    unsigned int read, write;
    int channel;
    unsigned int size;
};

// Row i takes text i of the input, so a row moved or inserted changes what the stored seeds mean.
const Command COMMANDS[] = {
    {NET_DVR_GET_DEVICECFG_V40, 0, 0, sizeof(NET_DVR_DEVICECFG_V40)},
    {NET_DVR_GET_IPPARACFG_V40, 0, 0, sizeof(NET_DVR_IPPARACFG_V40)},
    {NET_DVR_GET_TIMECFG, 0, 0, sizeof(NET_DVR_TIMECFG)},
    {NET_DVR_GET_ALARMINCFG_V30, NET_DVR_SET_ALARMINCFG_V30, 33, sizeof(NET_DVR_ALARMINCFG_V30)},
    {NET_DVR_GET_DECODERCFG_V30, NET_DVR_SET_DECODERCFG_V30, 33, sizeof(NET_DVR_DECODERCFG_V30)},
    {NET_DVR_GET_VIDEO_INPUT_EFFECT, NET_DVR_SET_VIDEO_INPUT_EFFECT, 33, sizeof(NET_DVR_VIDEOEFFECT_RECORD)},
    {NET_DVR_GET_COMPRESSCFG_V30, NET_DVR_SET_COMPRESSCFG_V30, 33, sizeof(NET_DVR_COMPRESSIONCFG_V30)},
};
constexpr std::size_t COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

} // namespace

void records(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> fields = texts(data, size);
    Json::Value device(Json::objectValue);
    device["serial"] = "DS-7608NI0120240101";
    device["mac"] = "44-19-b6-00-00-01";
    device["ipv4"] = "192.0.2.11";
    device["model"] = "DS-7608NI";
    device["activated"] = true;
    device["password"] = "Secret123";
    // The first texts are the records of the commands (an empty one leaves the device's facts), the rest the
    // recording files of channel 33 as begin, end, name.
    for (std::size_t i = 0; i < COMMAND_COUNT && i < fields.size(); ++i)
        if (!fields[i].empty())
            device["configs"][std::to_string(COMMANDS[i].read) + "/" + std::to_string(COMMANDS[i].channel)] = fields[i];
    Json::Value& files = device["recordings"]["33"]["files"];
    files = Json::Value(Json::arrayValue);
    // Files start at text 7 and take three texts each; one or two left over are dropped. With 12
    // texts, 7 to 9 make a file and 10 and 11 are ignored.
    for (std::size_t i = COMMAND_COUNT; i + 2 < fields.size(); i += 3) {
        Json::Value file(Json::objectValue);
        file["begin"] = fields[i];
        file["end"] = fields[i + 1];
        file["name"] = fields[i + 2];
        files.append(file);
    }
    device["recordings"]["33"]["searching"] = static_cast<int>(size % 3);
    Json::Value world(Json::objectValue);
    world["devices"].append(device);
    {
        // The block closes the stream, so the whole world is on disk before the SDK reads it.
        std::ofstream out(worldPath(), std::ios::binary | std::ios::trunc);
        out << Json::writeString(Json::StreamWriterBuilder(), world);
    }
    std::remove((worldPath() + ".calls").c_str());

    if (!NET_DVR_Init())
        return;
    NET_DVR_DEVICEINFO_V30 info{};
    const int login = NET_DVR_Login_V30("192.0.2.11", 8000, "admin", "Secret123", &info);
    if (login >= 0) {
        std::vector<unsigned char> record, again;
        for (const Command& command : COMMANDS) {
            // The extra last byte is a guard: it must still be 0xA5 after a read that was told the
            // exact size.
            record.assign(command.size + 1, 0xA5);
            unsigned int returned = 0;
            // One byte short is refused; the record itself, once written back, reads the same.
            NET_DVR_GetDVRConfig(login, command.read, command.channel, record.data(), command.size - 1, &returned);
            if (!NET_DVR_GetDVRConfig(login, command.read, command.channel, record.data(), command.size, &returned))
                continue;
            if (returned != command.size || record[command.size] != 0xA5)
                __builtin_trap();
            if (!command.write ||
                !NET_DVR_SetDVRConfig(login, command.write, command.channel, record.data(), command.size))
                continue;
            // Zeros instead of a copy of the record, so that bytes the second read leaves
            // unwritten cannot pass for equal ones.
            again.assign(command.size, 0);
            if (!NET_DVR_GetDVRConfig(login, command.read, command.channel, again.data(), command.size, &returned) ||
                std::memcmp(again.data(), record.data(), command.size) != 0)
                __builtin_trap();
        }
        NET_DVR_FILECOND condition{};
        condition.channel = 33;
        condition.fileType = 0xFF;
        condition.isLocked = 0xFF;
        condition.startTime = {2000, 1, 1, 0, 0, 0};
        condition.stopTime = {2100, 1, 1, 0, 0, 0};
        const int find = NET_DVR_FindFile_V30(login, &condition);
        if (find >= 0) {
            NET_DVR_FINDDATA_V30 found{};
            // The files number fewer than the texts and at most two answers say "searching", so
            // this bound lets a search finish and still stops one that would never end.
            for (unsigned i = 0; i < fields.size() + 4; ++i) {
                const int answer = NET_DVR_FindNextFile_V30(find, &found);
                if (answer == NET_DVR_FILE_SUCCESS && found.fileName[sizeof found.fileName - 1] != 0)
                    __builtin_trap();
                if (answer != NET_DVR_FILE_SUCCESS && answer != NET_DVR_ISFINDING)
                    break;
            }
            NET_DVR_FindClose_V30(find);
        }
        NET_DVR_Logout_V30(login);
    }
    NET_DVR_Cleanup();
}

} // namespace NvrFuzz
