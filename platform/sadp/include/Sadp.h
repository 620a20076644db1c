// Stand-in of the vendor's LAN discovery library: the eight procedures and three
// records the NVR driver uses, over the simulated recorders of
// platform/nvrworld. The driver loads it by name and resolves the procedures.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Error numbers, as the driver maps them.
enum {
    SADP_ERROR_GENERAL = 2000,
    SADP_ERROR_INVALID_PARAMETER = 2005, // a bad value, key file or new password
    SADP_ERROR_ALREADY_ACTIVATED = 2009,
    SADP_ERROR_TIMEOUT = 2011, // no such device answered
    SADP_ERROR_PASSWORD = 2024,
};

// One found device, valid during the callback only.
struct tagSADP_DEVICE_INFO {
    char reserved1[12];
    char serialNumber[48];
    char macAddress[20];
    char ipv4Address[16];
    char ipv4SubnetMask[16];
    unsigned char reserved2[4];
    std::uint32_t devicePort;
    unsigned char reserved3[8];
    char softwareVersion[148];
    char deviceDescription[24];
    char oemInfo[24];
    char ipv4Gateway[109];
    std::uint8_t firstFlags;
    std::uint8_t dhcpEnabled;
    unsigned char reserved4;
    std::uint16_t httpPort;
    unsigned char reserved5[21];
    std::uint8_t activation; // 0: activated
    unsigned char reserved6[24];
    std::uint8_t secondFlags;
    unsigned char reserved7[27];
};
static_assert(offsetof(tagSADP_DEVICE_INFO, serialNumber) == 12, "serial number at 12");
static_assert(offsetof(tagSADP_DEVICE_INFO, macAddress) == 60, "MAC address at 60");
static_assert(offsetof(tagSADP_DEVICE_INFO, ipv4Address) == 80, "IPv4 address at 80");
static_assert(offsetof(tagSADP_DEVICE_INFO, ipv4SubnetMask) == 96, "subnet mask at 96");
static_assert(offsetof(tagSADP_DEVICE_INFO, devicePort) == 116, "device port at 116");
static_assert(offsetof(tagSADP_DEVICE_INFO, softwareVersion) == 128, "software version at 128");
static_assert(offsetof(tagSADP_DEVICE_INFO, deviceDescription) == 276, "device description at 276");
static_assert(offsetof(tagSADP_DEVICE_INFO, oemInfo) == 300, "OEM information at 300");
static_assert(offsetof(tagSADP_DEVICE_INFO, ipv4Gateway) == 324, "gateway at 324");
static_assert(offsetof(tagSADP_DEVICE_INFO, firstFlags) == 433, "first flag byte at 433");
static_assert(offsetof(tagSADP_DEVICE_INFO, dhcpEnabled) == 434, "DHCP flag at 434");
static_assert(offsetof(tagSADP_DEVICE_INFO, httpPort) == 436, "HTTP port at 436");
static_assert(offsetof(tagSADP_DEVICE_INFO, activation) == 459, "activation byte at 459");
static_assert(offsetof(tagSADP_DEVICE_INFO, secondFlags) == 484, "second flag byte at 484");

// New network parameters of one device.
struct tagSADP_DEV_NET_PARAM {
    char ipv4Address[16];
    char ipv4SubnetMask[16];
    char ipv4Gateway[16];
    unsigned char reserved1[256];
    std::uint16_t sdkPort;
    std::uint8_t reserved2;
    std::uint8_t dhcp;
    std::uint16_t httpPort;
    unsigned char reserved3[126];
};
static_assert(offsetof(tagSADP_DEV_NET_PARAM, ipv4SubnetMask) == 16, "mask at 16");
static_assert(offsetof(tagSADP_DEV_NET_PARAM, ipv4Gateway) == 32, "gateway at 32");
static_assert(offsetof(tagSADP_DEV_NET_PARAM, sdkPort) == 304, "SDK port at 304");
static_assert(offsetof(tagSADP_DEV_NET_PARAM, dhcp) == 307, "DHCP at 307");
static_assert(offsetof(tagSADP_DEV_NET_PARAM, httpPort) == 308, "HTTP port at 308");
static_assert(sizeof(tagSADP_DEV_NET_PARAM) == 436, "436 bytes");

// A password reset with the key file made for the device's key request.
struct tagSADP_RESET_PARAM {
    unsigned char reserved1[256];
    char keyFilePath[260];
    char newPassword[16];
    unsigned char reserved2[512];
};
static_assert(offsetof(tagSADP_RESET_PARAM, keyFilePath) == 256, "key file path at 256");
static_assert(offsetof(tagSADP_RESET_PARAM, newPassword) == 516, "new password at 516");
static_assert(sizeof(tagSADP_RESET_PARAM) == 1044, "1044 bytes");

// Key-request kinds of SADP_GetDeviceConfig and their output blocks: a length word and the text.
enum { SADP_KEY_REQUEST_SHORT = 1, SADP_KEY_REQUEST_LONG = 2 };
enum { SADP_KEY_REQUEST_SHORT_SIZE = 260, SADP_KEY_REQUEST_LONG_SIZE = 388 };

typedef void (*SADP_FOUND_CALLBACK)(const tagSADP_DEVICE_INFO* device, void* user);

// Reports every device of the world from a thread of its own, and a device again
// right after an operation here changed it. One search at a time.
int SADP_Start_V30(SADP_FOUND_CALLBACK callback, int mode, void* user);
int SADP_Clearup();
// Returns once the reporting thread has ended: no callback comes afterwards.
int SADP_Stop();
int SADP_ModifyDeviceNetParam(const char* macAddress, const char* password, const tagSADP_DEV_NET_PARAM* param);
unsigned int SADP_GetLastError();
int SADP_ActivateDevice(const char* serialNumber, const char* password);
int SADP_ResetPasswd(const char* serialNumber, const tagSADP_RESET_PARAM* param);
int SADP_GetDeviceConfig(const char* serialNumber, unsigned int kind, void* input, unsigned int inputSize, void* output,
                         unsigned int outputSize);

} // extern "C"
