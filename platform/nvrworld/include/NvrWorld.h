// The simulated recorders behind the SDK and SADP stand-ins: one JSON file named
// by ORLAN_NVR_WORLD, read anew at every call and changed under an exclusive
// flock on "<world>.lock", written to a temporary file and renamed over the
// world, so every library and process that reads it sees each change whole.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include <json/value.h>

namespace NvrWorld {

// A world that cannot be read or does not hold what a device needs; the text
// names the file and the fault.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ORLAN_NVR_WORLD; empty when unset, and then there is no device at all.
std::string worldPath();

// The checked world ({"devices": []} when there is none). Throws Error.
Json::Value read();
// Reads, lets the change edit the document, checks it and replaces the file,
// all under the world's lock. A change that throws leaves the file as it was.
void change(const std::function<void(Json::Value& world)>& edit);

// The device whose member key equals value (texts compared exactly); null when none.
Json::Value* findDevice(Json::Value& world, const char* key, const std::string& value);
const Json::Value* findDevice(const Json::Value& world, const char* key, const std::string& value);

// Milliseconds of the named delay of the device ("delays": {"name": ms}), else of the world; 0 when none.
int delayOf(const Json::Value& world, const Json::Value* device, const std::string& name);
// The error number scripted for the call ("failures": {"name": number}) on the device, else on the world; 0 when none.
unsigned failureOf(const Json::Value& world, const Json::Value* device, const std::string& call);

// A salted PBKDF2-SHA256 record {"salt", "hash", "iterations"} of the password.
Json::Value hashPassword(const std::string& password);
// The device's "password": a record made by hashPassword, or a plain text a world's author wrote.
bool passwordMatches(const Json::Value& device, const std::string& password);

// Appends one line to "<world>.calls": the call's name and the fields given,
// which never hold a password.
void journal(const std::string& call, const Json::Value& fields);

// Media of the served streams.

// Recorder time, in milliseconds since 1970 read as UTC, at PTS 0 of every program stream the stand-ins serve: the
// world's "origin" ("2026-01-05T10:00:00" with optional ".mmm"), else 2024-01-01T00:00:00. Throws Error for a
// malformed text.
std::int64_t originOf(const Json::Value& world);

// The error number scripted for the call on the device with that serial number, else on the world; 0 when none. A
// list ("failures": {"call": [43, 0]}) answers its first element and loses it, so a failure can be scripted once.
unsigned takeFailure(const std::string& serial, const std::string& call);

// The media of an SDK channel of the device ("media": {"33": {...}}); null when there is none.
const Json::Value& channelMedia(const Json::Value& device, int channel);
// The file a media entry names; a relative path is taken from the world's folder, so that a world copied with
// its files serves them wherever the program runs.
std::string mediaFile(const Json::Value& path);

} // namespace NvrWorld
