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

// Alarm inputs, relays, PTZ, recording search, playback and voice talk.
enum {
    NET_DVR_GET_ALARMINCFG_V30 = 1024, // 1020-byte alarm-input record
    NET_DVR_SET_ALARMINCFG_V30 = 1025,
    NET_DVR_GET_DECODERCFG_V30 = 1042, // 784-byte PTZ decoder record
    NET_DVR_SET_DECODERCFG_V30 = 1043,
};

// Only the members the driver writes are named.
struct NET_DVR_ALARMINCFG_V30 {
    unsigned char reserved1[36];
    std::uint16_t handling; // written as bytes 0, 1
    unsigned char reserved2[2];
    std::uint32_t handlingType;
    unsigned char reserved3[976];
};
static_assert(offsetof(NET_DVR_ALARMINCFG_V30, handling) == 36, "handling at 36");
static_assert(offsetof(NET_DVR_ALARMINCFG_V30, handlingType) == 40, "handling type at 40");
static_assert(sizeof(NET_DVR_ALARMINCFG_V30) == 1020, "alarm-input record is 1020 bytes");

struct NET_DVR_DECODERCFG_V30 {
    std::uint32_t size;
    std::uint32_t baudRate;
    std::uint8_t dataBits;
    std::uint8_t stopBits;
    std::uint8_t parity;
    std::uint8_t flowControl;
    std::uint16_t protocol;
    std::uint16_t address;
    unsigned char reserved[768];
};
static_assert(offsetof(NET_DVR_DECODERCFG_V30, baudRate) == 4, "baud rate at 4");
static_assert(offsetof(NET_DVR_DECODERCFG_V30, dataBits) == 8, "data bits at 8");
static_assert(offsetof(NET_DVR_DECODERCFG_V30, stopBits) == 9, "stop bits at 9");
static_assert(offsetof(NET_DVR_DECODERCFG_V30, parity) == 10, "parity at 10");
static_assert(offsetof(NET_DVR_DECODERCFG_V30, flowControl) == 11, "flow control at 11");
static_assert(offsetof(NET_DVR_DECODERCFG_V30, protocol) == 12, "protocol at 12");
static_assert(offsetof(NET_DVR_DECODERCFG_V30, address) == 14, "address at 14");
static_assert(sizeof(NET_DVR_DECODERCFG_V30) == 784, "decoder record is 784 bytes");

// A recorder time, local to the recorder.
struct NET_DVR_TIME {
    std::uint32_t year, month, day, hour, minute, second;
};
static_assert(sizeof(NET_DVR_TIME) == 24, "SDK time is 24 bytes");

struct NET_DVR_FILECOND {
    std::int32_t channel;
    std::uint32_t fileType; // 255: every type
    std::uint32_t isLocked; // 255: locked and unlocked
    unsigned char cardNumber[36];
    NET_DVR_TIME startTime;
    NET_DVR_TIME stopTime;
};
static_assert(offsetof(NET_DVR_FILECOND, cardNumber) == 12, "card number at 12");
static_assert(offsetof(NET_DVR_FILECOND, startTime) == 48, "search start at 48");
static_assert(offsetof(NET_DVR_FILECOND, stopTime) == 72, "search stop at 72");
static_assert(sizeof(NET_DVR_FILECOND) == 96, "search condition is 96 bytes");

struct NET_DVR_FINDDATA_V30 {
    char fileName[100];
    NET_DVR_TIME startTime;
    NET_DVR_TIME stopTime;
    std::uint32_t fileSize;
    unsigned char reserved[36];
};
static_assert(offsetof(NET_DVR_FINDDATA_V30, startTime) == 100, "file start at 100");
static_assert(offsetof(NET_DVR_FINDDATA_V30, stopTime) == 124, "file stop at 124");
static_assert(sizeof(NET_DVR_FINDDATA_V30) == 188, "find result is 188 bytes");

// NET_DVR_FindNextFile_V30 answers.
enum {
    NET_DVR_FILE_SUCCESS = 1000, // a file, in the result record
    NET_DVR_FILE_NOFIND = 1001,  // the range holds no file
    NET_DVR_ISFINDING = 1002,    // still searching: ask again
    NET_DVR_NOMOREFILE = 1003,   // every file was given
};

// PTZ commands.
enum {
    NET_DVR_SET_PRESET = 8,
    NET_DVR_CLE_PRESET = 9,
    NET_DVR_ZOOM_IN = 11,
    NET_DVR_ZOOM_OUT = 12,
    NET_DVR_FOCUS_NEAR = 13,
    NET_DVR_FOCUS_FAR = 14,
    NET_DVR_IRIS_OPEN = 15,
    NET_DVR_IRIS_CLOSE = 16,
    NET_DVR_TILT_UP = 21,
    NET_DVR_TILT_DOWN = 22,
    NET_DVR_PAN_LEFT = 23,
    NET_DVR_PAN_RIGHT = 24,
    NET_DVR_UP_LEFT = 25,
    NET_DVR_UP_RIGHT = 26,
    NET_DVR_DOWN_LEFT = 27,
    NET_DVR_DOWN_RIGHT = 28,
    NET_DVR_GOTO_PRESET = 39,
};

// Playback commands; the playback callback takes the real-play data types (below).
enum {
    NET_DVR_PLAYSTART = 1,
    NET_DVR_PLAYSTOP = 2,
    NET_DVR_PLAYPAUSE = 3,
    NET_DVR_PLAYRESTART = 4,
    NET_DVR_PLAYFAST = 5,
    NET_DVR_PLAYSLOW = 6,
    NET_DVR_PLAYNORMAL = 7,
};

typedef void (*PlayDataCallBack_V40)(int playHandle, unsigned int dataType, unsigned char* buffer, unsigned int size,
                                     void* user);
typedef void (*VoiceDataCallBack_MR_V30)(int voiceHandle, char* buffer, unsigned int size, unsigned char audioFlag,
                                         void* user);

// A handle, or -1; the stand-in replays the world's "alarmInputs" timeline through the message callback.
int NET_DVR_SetupAlarmChan_V30(int loginId);
int NET_DVR_CloseAlarmChan_V30(int alarmHandle);
int NET_DVR_SetAlarmOut(int loginId, int output, int on);

int NET_DVR_PTZControl_Other(int loginId, int channel, unsigned int command, unsigned int stop);
int NET_DVR_PTZControlWithSpeed_Other(int loginId, int channel, unsigned int command, unsigned int stop,
                                      unsigned int speed);
int NET_DVR_PTZPreset_Other(int loginId, int channel, unsigned int command, unsigned int preset);

int NET_DVR_FindFile_V30(int loginId, NET_DVR_FILECOND* condition);
int NET_DVR_FindNextFile_V30(int findHandle, NET_DVR_FINDDATA_V30* result);
int NET_DVR_FindClose_V30(int findHandle);

int NET_DVR_PlayBackByTime(int loginId, int channel, NET_DVR_TIME* start, NET_DVR_TIME* stop, void* window);
int NET_DVR_SetPlayDataCallBack_V40(int playHandle, PlayDataCallBack_V40 callback, void* user);
int NET_DVR_PlayBackControl(int playHandle, unsigned int command, unsigned int input, unsigned int* output);
int NET_DVR_RefreshPlay(int playHandle);
// Returns once the playback's sending thread has left the callback.
int NET_DVR_StopPlayBack(int playHandle);

int NET_DVR_StartVoiceCom_MR_V30(int loginId, unsigned int voiceChannel, VoiceDataCallBack_MR_V30 callback, void* user);
int NET_DVR_VoiceComSendData(int voiceHandle, char* buffer, unsigned int size);
int NET_DVR_StopVoiceCom(int voiceHandle);

// Live media: real play, JPEG capture, the RTSP port and the channel settings records.

enum {
    NET_DVR_NOENOUGH_BUF = 43, // the buffer is smaller than the picture; the returned size says how large it is
    NET_DVR_NO_MEDIA = 91,     // the world gives the channel no program stream or picture
    NET_DVR_GET_VIDEO_INPUT_EFFECT =
        1286, // 248-byte image record: brightness, contrast, saturation, hue, sharpness at 152
    NET_DVR_SET_VIDEO_INPUT_EFFECT = 1287,
    NET_DVR_GET_COMPRESSCFG_V30 = 1040, // 116-byte compression record: four 28-byte stream records at 4, 32, 60, 88
    NET_DVR_SET_COMPRESSCFG_V30 = 1041,
};

// Real-play data types.
enum { NET_DVR_SYSHEAD = 1, NET_DVR_STREAMDATA = 2 };

// What NET_DVR_RealPlay_V30 opens.
struct NET_DVR_CLIENTINFO {
    std::int32_t channel;
    std::uint32_t linkMode;         // bit 31: the sub stream
    std::int32_t playWindow;        // no window on this platform: 0
    std::uint32_t multicastAddress; // IPv4 group in network order; 0 for none
    unsigned char protocol;
    unsigned char reserved[3];
};
static_assert(offsetof(NET_DVR_CLIENTINFO, linkMode) == 4, "link mode at 4");
static_assert(sizeof(NET_DVR_CLIENTINFO) == 20, "client record is 20 bytes");

struct NET_DVR_RTSPCFG {
    std::int32_t enable;
    std::uint16_t port;
    unsigned char reserved[54];
};
static_assert(offsetof(NET_DVR_RTSPCFG, port) == 4, "RTSP port at 4");
static_assert(sizeof(NET_DVR_RTSPCFG) == 60, "RTSP record is 60 bytes");

struct NET_DVR_JPEGPARA {
    std::uint16_t pictureSize;
    std::uint16_t pictureQuality;
};
static_assert(sizeof(NET_DVR_JPEGPARA) == 4, "picture parameters are 4 bytes");

struct NET_DVR_VIDEOEFFECT_RECORD {
    unsigned char reserved1[152];
    std::int32_t brightness;
    std::int32_t contrast;
    std::int32_t saturation;
    std::int32_t hue;
    std::int32_t sharpness;
    unsigned char reserved2[76];
};
static_assert(offsetof(NET_DVR_VIDEOEFFECT_RECORD, brightness) == 152, "brightness at 152");
static_assert(offsetof(NET_DVR_VIDEOEFFECT_RECORD, sharpness) == 168, "sharpness at 168");
static_assert(sizeof(NET_DVR_VIDEOEFFECT_RECORD) == 248, "image record is 248 bytes");

#pragma pack(push, 1)
struct NET_DVR_COMPRESSION_INFO {
    unsigned char streamType;
    unsigned char resolution;
    unsigned char bitrateControl;
    unsigned char quality; // 5 minus the quality
    std::uint32_t bitRate;
    std::uint32_t frameRateCode;
    std::uint16_t keyFrameInterval;
    unsigned char frameType; // 2 after every video change
    unsigned char reserved1;
    unsigned char videoCodec;
    unsigned char audioCodec;
    unsigned char reserved2[10];
};
#pragma pack(pop)
static_assert(offsetof(NET_DVR_COMPRESSION_INFO, bitRate) == 4, "bit rate at 4");
static_assert(offsetof(NET_DVR_COMPRESSION_INFO, frameRateCode) == 8, "frame rate at 8");
static_assert(offsetof(NET_DVR_COMPRESSION_INFO, keyFrameInterval) == 12, "key-frame interval at 12");
static_assert(offsetof(NET_DVR_COMPRESSION_INFO, frameType) == 14, "frame type at 14");
static_assert(offsetof(NET_DVR_COMPRESSION_INFO, videoCodec) == 16, "video codec at 16");
static_assert(offsetof(NET_DVR_COMPRESSION_INFO, audioCodec) == 17, "audio codec at 17");
static_assert(sizeof(NET_DVR_COMPRESSION_INFO) == 28, "stream record is 28 bytes");

struct NET_DVR_COMPRESSIONCFG_V30 {
    std::uint32_t size;
    NET_DVR_COMPRESSION_INFO streams[4]; // main, event, sub (network), sub stream
};
static_assert(offsetof(NET_DVR_COMPRESSIONCFG_V30, streams) == 4, "first stream record at 4");
static_assert(sizeof(NET_DVR_COMPRESSIONCFG_V30) == 116, "compression record is 116 bytes");

// Runs on the session's own thread; NET_DVR_StopRealPlay returns after it has left.
typedef void (*REALDATACALLBACK)(int realHandle, unsigned int dataType, unsigned char* buffer, unsigned int size,
                                 void* user);

// The channel's program stream, once: its header (type 1), then 8 KiB pieces (type 2) paced by their PTS.
int NET_DVR_RealPlay_V30(int loginId, const NET_DVR_CLIENTINFO* client, REALDATACALLBACK callback, void* user,
                         int blocked);
int NET_DVR_StopRealPlay(int realHandle);
// Success is NET_DVR_GetLastError() == 0 after the call: 43 with *returned = the picture size when it does not fit.
int NET_DVR_CaptureJPEGPicture_NEW(int loginId, int channel, const NET_DVR_JPEGPARA* parameters, char* buffer,
                                   unsigned int bufferSize, unsigned int* returned);
int NET_DVR_GetRtspConfig(int loginId, unsigned int command, NET_DVR_RTSPCFG* record, unsigned int size);

} // extern "C"
