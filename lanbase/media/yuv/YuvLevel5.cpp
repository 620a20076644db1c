// Level 5 build of the conversions.
#define QRN8_YUV_LEVEL level5
#include "YuvKernels.inc"
