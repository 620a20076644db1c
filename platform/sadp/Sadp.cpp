/*
 * Answers device discovery and configuration calls from a world of simulated recorders that
 * NvrWorld reads and changes. SADP_Start_V30 starts one thread that passes each device to the
 * callback and then waits for serial numbers of changed devices. The calls that act on a device go
 * through operate, which finds it, checks the request, edits it, writes a journal entry and queues
 * the serial number for that thread. The search state is shared under its own lock, while a second
 * lock keeps Start and Stop apart. Exported operations return 1 for success and 0 for failure,
 * with the error number kept per calling thread.
 */
#include "Sadp.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "NvrWorld.h"

namespace {

// The reporting thread and the devices it still has to report again.
struct Search {
    // Guards running, stopping and changed. It is not held while the callback runs.
    std::mutex lock;
    std::condition_variable wake;
    std::thread reporter;
    // True from Start until Stop has joined the thread; serial numbers are queued only in that
    // time.
    bool running = false;
    bool stopping = false;
    std::deque<std::string> changed; // serial numbers
    SADP_FOUND_CALLBACK callback = nullptr;
    void* user = nullptr;

    // A process that ends without SADP_Stop: the reporter goes first.
    ~Search() {
        {
            // The flag is set under the lock so that the reporter cannot miss it between testing
            // its condition and going to sleep. The block ends before the join because the
            // reporter needs this lock to wake and leave.
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
            wake.notify_one();
        }
        // Not joinable when no search was started or Stop has already joined it. Destroying a
        // thread that is still joinable would end the process through std::terminate.
        if (reporter.joinable())
            reporter.join();
    }
};

Search& search() {
    static Search instance;
    return instance;
}

// Start and Stop of one search never overlap.
std::mutex& startStopLock() {
    // Separate from Search::lock because Stop holds this one across the join, while the reporter
    // must still take the other to finish.
    static std::mutex lock;
    return lock;
}

// Written by fail alone, so a success does not clear it, and a failure on one thread is not seen
// from another.
thread_local unsigned int lastError = 0;

int fail(unsigned int error) {
    lastError = error;
    return 0;
}

void copyText(char* field, std::size_t size, const std::string& text) {
    // A text as long as its field fills it without a terminator, as a device may send it.
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

tagSADP_DEVICE_INFO toRecord(const Json::Value& device) {
    tagSADP_DEVICE_INFO record;
    std::memset(&record, 0, sizeof record);
    copyText(record.serialNumber, sizeof record.serialNumber, device["serial"].asString());
    copyText(record.macAddress, sizeof record.macAddress, device["mac"].asString());
    copyText(record.ipv4Address, sizeof record.ipv4Address, device["ipv4"].asString());
    copyText(record.ipv4SubnetMask, sizeof record.ipv4SubnetMask, device.get("mask", "255.255.255.0").asString());
    record.devicePort = device.get("sdkPort", 8000).asUInt();
    copyText(record.softwareVersion, sizeof record.softwareVersion, device["firmware"].asString());
    copyText(record.deviceDescription, sizeof record.deviceDescription, device["model"].asString());
    copyText(record.oemInfo, sizeof record.oemInfo, device["oem"].asString());
    copyText(record.ipv4Gateway, sizeof record.ipv4Gateway, device["gateway"].asString());
    // Without an array both flag bytes stay 0; an array with one entry leaves the second at 0.
    if (device["flags"].isArray()) {
        record.firstFlags = static_cast<std::uint8_t>(device["flags"][0].asUInt());
        record.secondFlags = static_cast<std::uint8_t>(device["flags"][1].asUInt());
    }
    record.dhcpEnabled = device["dhcp"].asBool() ? 1 : 0;
    record.httpPort = static_cast<std::uint16_t>(device.get("httpPort", 80).asUInt());
    // Reversed on purpose of the record's layout: 0 means activated, so a device without the
    // member is reported as 1, not activated.
    record.activation = device["activated"].asBool() ? 0 : 1;
    return record;
}

void report(SADP_FOUND_CALLBACK callback, void* user, const Json::Value& device) {
    const tagSADP_DEVICE_INFO record = toRecord(device);
    callback(&record, user);
}

// The first pass runs without the search lock, so operations can queue changes meanwhile; the loop
// below then reports those devices again. stopping is tested only in that loop, so Stop waits for
// the first pass to end.
void runReporter(SADP_FOUND_CALLBACK callback, void* user) {
    try {
        const Json::Value world = NvrWorld::read();
        for (const Json::Value& device : world["devices"])
            report(callback, user, device);
    } catch (const NvrWorld::Error&) {
        // A world that cannot be read shows no device.
    }
    Search& s = search();
    std::unique_lock<std::mutex> guard(s.lock);
    for (;;) {
        // The condition is tested before sleeping, so serial numbers queued during the first pass
        // are handled at once. A stop goes first and drops what is still queued.
        s.wake.wait(guard, [&s] { return s.stopping || !s.changed.empty(); });
        if (s.stopping)
            return;
        const std::string serial = s.changed.front();
        s.changed.pop_front();
        // Released while the world is read and the callback runs, so that a callback may itself
        // change a device: reportAgain takes this lock and would otherwise block for good.
        guard.unlock();
        try {
            // Read afresh, so the callback gets the device as it is now. One that has left the
            // world since is passed over.
            const Json::Value world = NvrWorld::read();
            if (const Json::Value* device = NvrWorld::findDevice(world, "serial", serial))
                report(callback, user, *device);
        } catch (const NvrWorld::Error&) {
        }
        guard.lock();
    }
}

// Without a search nothing needs queuing, as the next Start reports all devices anyway. Two
// changes of one device give two reports.
void reportAgain(const std::string& serial) {
    Search& s = search();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.running)
        return;
    s.changed.push_back(serial);
    s.wake.notify_one();
}

// Reads a fixed-size field that may be filled to its last byte without a terminator; strnlen stops
// at the field's end.
std::string bounded(const char* text, std::size_t size) {
    return text ? std::string(text, strnlen(text, size)) : std::string();
}

bool validAddress(const std::string& text) {
    in_addr address;
    // Takes only a full dotted IPv4 address; an empty text or a host name is refused.
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// A dotted mask with its set bits leading and at least one of them.
bool validMask(const std::string& text) {
    in_addr address;
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    const std::uint32_t mask = ntohl(address.s_addr);
    return mask != 0 && ((~mask + 1) & ~mask) == 0;
}

// Strips the end only, so a key file saved with a final line break still matches.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

Json::Value journalFields(const char* key, const std::string& value) {
    Json::Value fields(Json::objectValue);
    fields[key] = value;
    return fields;
}

// Runs one operation on the device found by key: unknown devices answer the
// time-out after the world's delay, a scripted failure its number; check
// gives 0 to go on with edit or the error to answer.
// A read-only operation neither rewrites the world nor reports the device again.
template <class Check, class Edit>
int operate(const char* call, const char* key, const std::string& value, Check check, Edit edit, bool modifies = true,
            const Json::Value& extra = Json::Value()) {
    Json::Value fields = journalFields(key, value);
    for (const std::string& name : extra.getMemberNames())
        fields[name] = extra[name];
    // Set inside step and read after the exception, it tells a refusal from a world that could not
    // be read or changed.
    unsigned int error = 0;
    std::string serial;
    try {
        // A device's own delay of the call passes before the world is locked.
        {
            const Json::Value world = NvrWorld::read();
            const int delay = NvrWorld::delayOf(world, NvrWorld::findDevice(world, key, value), call);
            // Capped at one minute: a delay of 90000 waits 60000 milliseconds.
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(delay, 60000)));
        }
        auto step = [&](Json::Value& world) {
            // Looked up again because the world may have changed during the delay, and the earlier
            // pointer belongs to another copy.
            Json::Value* device = NvrWorld::findDevice(world, key, value);
            if (!device) {
                const int delay = NvrWorld::delayOf(world, nullptr, "unknownDevice");
                if (delay > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(delay, 60000)));
                error = SADP_ERROR_TIMEOUT;
            } else if (unsigned scripted = NvrWorld::failureOf(world, device, call)) {
                error = scripted;
            } else if ((error = check(static_cast<const Json::Value&>(*device))) == 0) {
                edit(*device);
                // Kept as a copy for after the change. The device may have been found by its MAC
                // address, but the reporter looks it up by serial number.
                serial = (*device)["serial"].asString();
            }
            // Leaves NvrWorld::change by exception instead of a normal return. The handler ignores
            // the text and keeps the number in error.
            if (error)
                throw NvrWorld::Error("refused");
        };
        if (modifies) {
            NvrWorld::change(step);
        } else {
            Json::Value world = NvrWorld::read();
            step(world);
        }
    } catch (const NvrWorld::Error&) {
        if (!error)
            error = SADP_ERROR_GENERAL;
    }
    // Successes are written too, with error 0.
    fields["error"] = error;
    NvrWorld::journal(call, fields);
    if (error)
        return fail(error);
    if (modifies)
        reportAgain(serial);
    return 1;
}

} // namespace

extern "C" {

int SADP_Start_V30(SADP_FOUND_CALLBACK callback, int mode, void* user) {
    NvrWorld::journal("SADP_Start_V30", Json::Value());
    if (!callback)
        return fail(SADP_ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> order(startStopLock());
    Search& s = search();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.running)
            return fail(SADP_ERROR_GENERAL);
        s.running = true;
        // Still true from an earlier Stop; left so, the new reporter would return at its first
        // wait.
        s.stopping = false;
        s.changed.clear();
    }
    // Assigning over a thread that is still joinable would end the process. running was false
    // above, so any earlier reporter has been joined.
    s.reporter = std::thread(runReporter, callback, user);
    return 1;
}

int SADP_Clearup() {
    return 1;
}

int SADP_Stop() {
    NvrWorld::journal("SADP_Stop", Json::Value());
    std::lock_guard<std::mutex> order(startStopLock());
    Search& s = search();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.running)
            return fail(SADP_ERROR_GENERAL);
        s.stopping = true;
        s.wake.notify_one();
    }
    // Joined without the search lock, which the reporter needs to see the flag. running stays true
    // until it has ended, so serial numbers queued meanwhile are cleared below.
    s.reporter.join();
    std::lock_guard<std::mutex> guard(s.lock);
    s.running = false;
    s.changed.clear();
    return 1;
}

unsigned int SADP_GetLastError() {
    return lastError;
}

int SADP_ModifyDeviceNetParam(const char* macAddress, const char* password, const tagSADP_DEV_NET_PARAM* param) {
    if (!macAddress || !password || !param)
        return fail(SADP_ERROR_INVALID_PARAMETER);
    const std::string address = bounded(param->ipv4Address, sizeof param->ipv4Address);
    const std::string mask = bounded(param->ipv4SubnetMask, sizeof param->ipv4SubnetMask);
    const std::string gateway = bounded(param->ipv4Gateway, sizeof param->ipv4Gateway);
    const std::string given(password);
    const bool dhcp = param->dhcp != 0;
    return operate(
        "SADP_ModifyDeviceNetParam", "mac", macAddress,
        [&](const Json::Value& device) -> unsigned {
            // The password is judged before the values, so a caller without the right one learns
            // nothing about them. A device not yet activated answers the same error.
            if (!device["activated"].asBool() || !NvrWorld::passwordMatches(device, given))
                return SADP_ERROR_PASSWORD;
            if (param->sdkPort == 0 || param->httpPort == 0)
                return SADP_ERROR_INVALID_PARAMETER;
            // With DHCP the address fields are not looked at. Otherwise the gateway may be empty,
            // but address and mask must be valid.
            if (!dhcp && (!validAddress(address) || !validMask(mask) || (!gateway.empty() && !validAddress(gateway))))
                return SADP_ERROR_INVALID_PARAMETER;
            return 0;
        },
        [&](Json::Value& device) {
            // With DHCP on the device keeps its address until a server gives it another.
            if (!dhcp) {
                device["ipv4"] = address;
                device["mask"] = mask;
                device["gateway"] = gateway;
            }
            device["dhcp"] = dhcp;
            device["sdkPort"] = param->sdkPort;
            device["httpPort"] = param->httpPort;
        });
}

int SADP_ActivateDevice(const char* serialNumber, const char* password) {
    if (!serialNumber || !password)
        return fail(SADP_ERROR_INVALID_PARAMETER);
    const std::string given(password);
    return operate(
        "SADP_ActivateDevice", "serial", serialNumber,
        [&](const Json::Value& device) -> unsigned {
            // Comes before the password test, so an active device gives this answer even for an
            // empty password.
            if (device["activated"].asBool())
                return SADP_ERROR_ALREADY_ACTIVATED;
            return given.empty() ? SADP_ERROR_INVALID_PARAMETER : 0;
        },
        [&](Json::Value& device) {
            device["activated"] = true;
            device["password"] = NvrWorld::hashPassword(given);
            // A user name already in the world is kept.
            if (!device["user"].isString())
                device["user"] = "admin";
        });
}

int SADP_ResetPasswd(const char* serialNumber, const tagSADP_RESET_PARAM* param) {
    if (!serialNumber || !param)
        return fail(SADP_ERROR_INVALID_PARAMETER);
    const std::string keyPath = bounded(param->keyFilePath, sizeof param->keyFilePath);
    const std::string newPassword = bounded(param->newPassword, sizeof param->newPassword);
    std::string key;
    bool readable = false;
    // Read before operate, so the world is not held during file access. An unreadable file is not
    // refused here but in the check, after an unknown device or a scripted failure has had its
    // answer.
    if (std::ifstream in{keyPath, std::ios::binary}) {
        key.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        readable = true;
    }
    return operate(
        "SADP_ResetPasswd", "serial", serialNumber,
        [&](const Json::Value& device) -> unsigned {
            // A device without a reset key cannot be reset, even with an empty key file.
            const std::string expected = device["resetKey"].asString();
            if (!readable || expected.empty() || trimmed(key) != trimmed(expected) || newPassword.empty())
                return SADP_ERROR_INVALID_PARAMETER;
            return 0;
        },
        [&](Json::Value& device) {
            device["password"] = NvrWorld::hashPassword(newPassword);
            device["activated"] = true;
        });
}

int SADP_GetDeviceConfig(const char* serialNumber, unsigned int kind, void* input, unsigned int inputSize, void* output,
                         unsigned int outputSize) {
    if (!serialNumber || !output)
        return fail(SADP_ERROR_INVALID_PARAMETER);
    // Kind and size must belong together: the short kind with the long block's 388 bytes is
    // refused.
    const bool shortBlock = kind == SADP_KEY_REQUEST_SHORT && outputSize == SADP_KEY_REQUEST_SHORT_SIZE;
    const bool longBlock = kind == SADP_KEY_REQUEST_LONG && outputSize == SADP_KEY_REQUEST_LONG_SIZE;
    std::string text;
    const int result = operate(
        "SADP_GetDeviceConfig", "serial", serialNumber,
        [&](const Json::Value& device) -> unsigned {
            if (!shortBlock && !longBlock)
                return SADP_ERROR_INVALID_PARAMETER;
            text = device["keyRequest"].asString();
            return 0;
        },
        [](Json::Value&) {}, false,
        [kind, outputSize] {
            Json::Value extra(Json::objectValue);
            extra["kind"] = kind;
            extra["size"] = outputSize;
            return extra;
        }());
    if (!result)
        return 0;
    // The success above proves that outputSize is 260 or 388, so this is 256 or 384 and cannot
    // wrap below zero. A text of 300 characters is cut to 256 in the short block and fits whole in
    // the long one.
    const std::size_t capacity = outputSize - sizeof(std::uint32_t);
    const std::uint32_t length = static_cast<std::uint32_t>(std::min(capacity, text.size()));
    std::memset(output, 0, outputSize);
    std::memcpy(output, &length, sizeof length);
    std::memcpy(static_cast<char*>(output) + sizeof length, text.data(), length);
    return 1;
}

} // extern "C"
