// Level 4 build of the conversions.
#define QRN8_YUV_LEVEL level4
#include "YuvKernels.inc"
