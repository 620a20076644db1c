// Level 0 build of the conversions.
#define QRN8_YUV_LEVEL level0
#include "YuvKernels.inc"
