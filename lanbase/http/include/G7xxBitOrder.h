// Repacking of G.726 code words between the LSB-first packing of RFC 3551 and
// the MSB-first packing of ITU-T I.366.2 Annex E.
#pragma once

#include <boost/range/iterator_range.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

enum CoversionDirection {
    ToLsbFirst = 0, // MSB-first packing to LSB-first packing
    ToMsbFirst = 1, // LSB-first packing to MSB-first packing
};

// Converts every whole group of input (1, 3, 1 or 5 bytes at 16000, 24000,
// 32000 or 40000 bit/s) into the same offset of output, which may be the
// input itself. A trailing partial group, an unknown bit rate, an empty input
// or a null output write nothing.
LANBASE_API void convertG7xxBitOrder(boost::iterator_range<const char*> input, unsigned char* output,
                                     unsigned int bitRate, CoversionDirection direction);

} // namespace Utility
} // namespace QRN8
