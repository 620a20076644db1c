// Level 2 build of the conversions.
#define QRN8_YUV_LEVEL level2
#include "YuvKernels.inc"
