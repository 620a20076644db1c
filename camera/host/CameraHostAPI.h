// The host's thin layer over the camera's message channel: one wrapper per
// message, each returning the channel's result unchanged.
#pragma once

#include "CameraHostApi.h"

int CameraHost_StreamIn_Init();
int CameraHost_StreamIn_Deinit();
int CameraHost_StreamOut_Init();
int CameraHost_StreamOut_Stop();
int CameraHost_StreamOut_SendMetadata(MetadataRecord* record);

namespace CameraHostAPI {
int StreamIn_FramePop(FramePopRecord* record);
}

// Found by name by the camera host; every message from the camera is answered
// as not handled.
extern "C" __attribute__((visibility("default"))) void CameraHostAPI_EventCallback(void* request, void* answer);
