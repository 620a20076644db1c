// Stand-in of the vendor's device network SDK: the calls, records, constants and
// status codes the NVR driver uses, over the simulated recorders of
// platform/nvrworld. Truth values are nonzero for success; logins and handles
// are negative on failure, after which NET_DVR_GetLastError gives the reason.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Error numbers of this stand-in.
enum {
    NET_DVR_NOERROR = 0,
    NET_DVR_PASSWORD_ERROR = 1,         // wrong login name or password
    NET_DVR_NOINIT = 3,                 // NET_DVR_Init has not run
    NET_DVR_NETWORK_FAIL_CONNECT = 7,   // no recorder at that address and port
    NET_DVR_PARAMETER_ERROR = 17,       // a null or unknown argument, a wrong buffer size
    NET_DVR_USER_NOT_FOUND = 47,        // an unknown login id or handle
    NET_DVR_FILE_NOT_READABLE = 64,     // the upgrade image cannot be read
    NET_DVR_WORLD_ERROR = 90,           // the world file cannot be read or written
    NET_DVR_DEVICE_NOT_ACTIVATED = 250, // the recorder has no first password yet
};

// Configuration commands the driver reads.
enum {
    NET_DVR_GET_TIMECFG = 222,        // 692-byte record: signed hours at 87, minutes at 88
    NET_DVR_GET_IPPARACFG_V40 = 1062, // 50792-byte record: first channel number at 16
    NET_DVR_GET_DEVICECFG_V40 = 1100, // 180-byte record: model text at 140
};

// The three records behind those commands; only the members named are filled.
struct NET_DVR_DEVICECFG_V40 {
    unsigned char reserved1[140];
    char model[32];
    unsigned char reserved2[8];
};
static_assert(offsetof(NET_DVR_DEVICECFG_V40, model) == 140, "model at 140");
static_assert(sizeof(NET_DVR_DEVICECFG_V40) == 180, "device record is 180 bytes");

struct NET_DVR_IPPARACFG_V40 {
    unsigned char reserved1[16];
    std::int32_t startChannel;
    unsigned char reserved2[50772];
};
static_assert(offsetof(NET_DVR_IPPARACFG_V40, startChannel) == 16, "first channel number at 16");
static_assert(sizeof(NET_DVR_IPPARACFG_V40) == 50792, "IP channel record is 50792 bytes");

struct NET_DVR_TIMECFG {
    unsigned char reserved1[87];
    signed char zoneHours;
    signed char zoneMinutes;
    unsigned char reserved2[603];
};
static_assert(offsetof(NET_DVR_TIMECFG, zoneHours) == 87, "time-zone hours at 87");
static_assert(offsetof(NET_DVR_TIMECFG, zoneMinutes) == 88, "time-zone minutes at 88");
static_assert(sizeof(NET_DVR_TIMECFG) == 692, "time record is 692 bytes");

// The alarm message and its types.
enum { COMM_ALARM_V30 = 0x4000 };
enum { ALARM_TYPE_INPUT = 0, ALARM_TYPE_SIGNAL_LOST = 2 };

// Filled by NET_DVR_Login_V30.
struct NET_DVR_DEVICEINFO_V30 {
    unsigned char serialNumber[48];
    unsigned char alarmInputs;
    unsigned char alarmOutputs;
    unsigned char diskCount;
    unsigned char deviceType;
    unsigned char analogChannels;
    unsigned char firstAnalogChannel;
    unsigned char audioChannels;
    unsigned char ipChannels;
    unsigned char reserved[24];
};
static_assert(offsetof(NET_DVR_DEVICEINFO_V30, analogChannels) == 52, "analogue channel count at 52");
static_assert(offsetof(NET_DVR_DEVICEINFO_V30, ipChannels) == 55, "IP channel count at 55");
static_assert(sizeof(NET_DVR_DEVICEINFO_V30) == 80, "the login's device record is 80 bytes");

// The sender of an alarm message.
struct NET_DVR_ALARMER {
    unsigned char validFlags[8];
    std::int32_t loginId;
    unsigned char serialNumber[48];
    unsigned char reserved[64];
};
static_assert(offsetof(NET_DVR_ALARMER, loginId) == 8, "login id at 8");

typedef void (*MSGCallBack_V30)(int command, NET_DVR_ALARMER* alarmer, char* alarm, unsigned int length, void* user);

int NET_DVR_Init();
int NET_DVR_Cleanup();
int NET_DVR_SetConnectTime(unsigned int waitMilliseconds, unsigned int attempts);
int NET_DVR_SetReconnect(unsigned int intervalMilliseconds, int enable);
int NET_DVR_SetDVRMessageCallBack_V30(MSGCallBack_V30 callback, void* user);

int NET_DVR_Login_V30(const char* address, unsigned short port, const char* user, const char* password,
                      NET_DVR_DEVICEINFO_V30* device);
int NET_DVR_Logout_V30(int loginId);
unsigned int NET_DVR_GetLastError();

int NET_DVR_GetDVRConfig(int loginId, unsigned int command, int channel, void* buffer, unsigned int size,
                         unsigned int* returned);
int NET_DVR_SetDVRConfig(int loginId, unsigned int command, int channel, const void* buffer, unsigned int size);

// A handle of the upgrade, or -1. States: 1 done, 2 running, -1 failed, others as the recorder gives them.
int NET_DVR_Upgrade(int loginId, const char* imagePath);
int NET_DVR_GetUpgradeState(int upgradeHandle);

} // extern "C"
