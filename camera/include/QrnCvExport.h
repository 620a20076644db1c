// Symbols the camera-side libraries export. Each is built with hidden
// visibility, so everything public is marked explicitly.
#pragma once

#define QRNCV_API __attribute__((visibility("default")))
