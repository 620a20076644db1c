/*
 * Repacks G.7xx code words between most-significant-bit-first and least-significant-bit-first
 * order. The bit rate fixes the word width and the smallest byte group that holds whole words;
 * each group is then rebuilt bit by bit on its own.
 */
#include "G7xxBitOrder.h"

#include <cstring>

namespace QRN8 {
namespace Utility {

namespace {

// Bit j of code word k (j counted from the word's least significant bit) in
// either packing, as byte index and bit index within the byte.
void msbFirstPlace(unsigned width, unsigned word, unsigned j, unsigned& byte, unsigned& bit) {
    // With width 3, word 2 starts at bit 6; its lowest bit (j = 0) has pos 8, which is byte 1, bit
    // 7. lsbFirstPlace puts the same bit at pos 6, byte 0, bit 6.
    unsigned pos = width * word + (width - 1 - j);
    byte = pos / 8;
    bit = 7 - pos % 8;
}

void lsbFirstPlace(unsigned width, unsigned word, unsigned j, unsigned& byte, unsigned& bit) {
    unsigned pos = width * word + j;
    byte = pos / 8;
    bit = pos % 8;
}

void repackGroup(const unsigned char* source, unsigned char* target, unsigned width, unsigned groupBytes,
                 bool toLsbFirst) {
    // Five bytes fit the largest group. Bits gather here and reach target only at the end, so
    // target may be the same memory as source.
    unsigned char packed[5] = {0, 0, 0, 0, 0};
    unsigned words = groupBytes * 8 / width;
    for (unsigned k = 0; k < words; ++k) {
        for (unsigned j = 0; j < width; ++j) {
            unsigned fromByte, fromBit, toByte, toBit;
            if (toLsbFirst) {
                msbFirstPlace(width, k, j, fromByte, fromBit);
                lsbFirstPlace(width, k, j, toByte, toBit);
            } else {
                lsbFirstPlace(width, k, j, fromByte, fromBit);
                msbFirstPlace(width, k, j, toByte, toBit);
            }
            if (source[fromByte] & (1u << fromBit))
                packed[toByte] = static_cast<unsigned char>(packed[toByte] | (1u << toBit));
        }
    }
    std::memcpy(target, packed, groupBytes);
}

} // namespace

void convertG7xxBitOrder(boost::iterator_range<const char*> input, unsigned char* output, unsigned int bitRate,
                         CoversionDirection direction) {
    if (input.empty() || output == nullptr)
        return;
    unsigned width = 0, groupBytes = 0;
    switch (bitRate) {
    case 16000:
        width = 2, groupBytes = 1;
        break;
    case 24000:
        width = 3, groupBytes = 3;
        break;
    case 32000:
        width = 4, groupBytes = 1;
        break;
    case 40000:
        width = 5, groupBytes = 5;
        break;
    // Other bit rates leave output untouched.
    default:
        return;
    }
    // At one-byte groups both directions are the same permutation.
    bool toLsbFirst = true;
    if (groupBytes > 1) {
        if (direction != ToLsbFirst && direction != ToMsbFirst)
            return;
        toLsbFirst = direction == ToLsbFirst;
    }
    const unsigned char* source = reinterpret_cast<const unsigned char*>(input.begin());
    // Trailing bytes short of a group are not written: 7 bytes at 24000 give 2 groups, so 6 bytes
    // of output.
    std::size_t groups = static_cast<std::size_t>(input.size()) / groupBytes;
    for (std::size_t g = 0; g < groups; ++g) {
        unsigned char group[5];
        std::memcpy(group, source + g * groupBytes, groupBytes);
        repackGroup(group, output + g * groupBytes, width, groupBytes, toLsbFirst);
    }
}

} // namespace Utility
} // namespace QRN8
