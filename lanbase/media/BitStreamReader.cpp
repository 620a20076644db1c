/*
 * Reads integers, floats and doubles from a byte range, most significant bit first, with little_
 * variants that put the lowest byte first. nextbits extracts a value without moving, and getbits
 * adds the move. readBit is the offset into the data and position is the count that align works
 * on; a successful read or skip advances both by the same amount.
 */
#include "BitStreamReader.h"

#include <cstdint>
#include <cstring>

namespace QRN8 {
namespace Utility {

BitStreamReader::BitStreamReader(const boost::iterator_range<const char*>& bytes)
    : data(bytes.begin()), length(static_cast<int>(bytes.size())), readBit(0), position(0) {}

std::string BitStreamReader::err2msg(int code) {
    switch (code) {
    case 0:
        return "<None>";
    case 1:
        return "End of data";
    case 2:
        return "Invalid alignment";
    case 3:
        return "Read failed";
    case 4:
        return "Write failed";
    default:
        return "Unknown error";
    }
}

// The sum is taken in 64 bits because readBit + n and length * 8 can each exceed an int. Ending
// exactly on the last bit is allowed.
void BitStreamReader::check(int n) const {
    if (n < 0 || static_cast<long long>(readBit) + n > static_cast<long long>(length) * 8)
        throw EndOfData();
}

// Sign-extends the low n bits: for n = 4, 0xE has bit 3 set and becomes 0xFFFFFFFE, that is -2.
// One-bit values stay 0 or 1.
int BitStreamReader::extend(unsigned int value, int n) {
    if (n > 1 && n < 32 && (value >> (n - 1)) & 1u)
        value |= ~0u << n;
    return static_cast<int>(value);
}

unsigned int BitStreamReader::nextbits(int n) {
    if (n > 32)
        throw EndOfData();
    check(n);
    const int i = readBit / 8;
    const int k = readBit % 8;
    std::uint32_t word = 0;
    // Bytes past the end load as zero, so a short read near the end stays inside the data.
    for (int j = 0; j < 4; ++j)
        word = (word << 8) | (i + j < length ? static_cast<unsigned char>(data[i + j]) : 0u);
    std::uint64_t result;
    if (k + n <= 32) {
        result = word >> (32 - k - n);
    } else {
        // The value reaches into a fifth byte: with k = 4 and n = 32, extra is 4, so the word
        // moves up four bits and takes the top four of data[i + 4]. check has proved that this
        // byte exists.
        const int extra = k + n - 32;
        result = (std::uint64_t(word) << extra) | (static_cast<unsigned char>(data[i + 4]) >> (8 - extra));
    }
    const std::uint64_t mask = n == 0 ? 0 : (n == 32 ? 0xFFFFFFFFull : ((1ull << n) - 1));
    return static_cast<unsigned int>(result & mask);
}

int BitStreamReader::snextbits(int n) {
    return extend(nextbits(n), n);
}

unsigned int BitStreamReader::getbits(int n) {
    const unsigned int value = nextbits(n);
    readBit += n;
    position += static_cast<unsigned int>(n);
    return value;
}

int BitStreamReader::sgetbits(int n) {
    return extend(getbits(n), n);
}

// The first byte read is the lowest. For n = 12 over bytes 34 12 (hex), 0x34 fills the low eight
// bits and the top four bits of 0x12 go above it, giving 0x134.
unsigned int BitStreamReader::little_nextbits(int n) {
    if (n > 32)
        throw EndOfData();
    check(n);
    // nextbits works from readBit, so it is moved along and put back. The check above covers all n
    // bits, so no inner read throws and leaves it moved.
    const int saved = readBit;
    unsigned int value = 0;
    const int bytes = n / 8;
    for (int j = 0; j < bytes; ++j) {
        value |= nextbits(8) << (8 * j);
        readBit += 8;
    }
    if (n % 8 != 0)
        value |= nextbits(n % 8) << (8 * bytes);
    readBit = saved;
    return value;
}

int BitStreamReader::little_snextbits(int n) {
    return extend(little_nextbits(n), n);
}

unsigned int BitStreamReader::little_getbits(int n) {
    const unsigned int value = little_nextbits(n);
    readBit += n;
    position += static_cast<unsigned int>(n);
    return value;
}

int BitStreamReader::little_sgetbits(int n) {
    return extend(little_getbits(n), n);
}

namespace {
float toFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
double toDouble(std::uint32_t high, std::uint32_t low) {
    const std::uint64_t bits = (std::uint64_t(high) << 32) | low;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
} // namespace

float BitStreamReader::nextfloat() { return toFloat(nextbits(32)); }
float BitStreamReader::getfloat() { return toFloat(getbits(32)); }
float BitStreamReader::little_nextfloat() { return toFloat(little_nextbits(32)); }
float BitStreamReader::little_getfloat() { return toFloat(little_getbits(32)); }

// Checking all 64 bits first keeps a short stream from losing its first half. The halves are read
// in separate statements because the evaluation order of function arguments is not fixed.
double BitStreamReader::getdouble() {
    check(64);
    const std::uint32_t high = getbits(32);
    return toDouble(high, getbits(32));
}

double BitStreamReader::nextdouble() {
    check(64);
    // The copy takes the moves, so this reader's own offsets stay put.
    BitStreamReader copy(*this);
    return copy.getdouble();
}

double BitStreamReader::little_getdouble() {
    check(64);
    const std::uint32_t low = little_getbits(32);
    return toDouble(little_getbits(32), low);
}

double BitStreamReader::little_nextdouble() {
    check(64);
    BitStreamReader copy(*this);
    return copy.little_getdouble();
}

void BitStreamReader::skipbits(int n) {
    if (n < 0 || static_cast<long long>(readBit) + n > static_cast<long long>(length) * 8) {
        readBit = length * 8;
        throw EndOfData();
    }
    readBit += n;
    position += static_cast<unsigned int>(n);
}

// Returns the bits skipped. From position 13 with n = 32 it skips 3 to reach 16, then two whole
// bytes to reach 32, and returns 19.
int BitStreamReader::align(int n) {
    if (n <= 0 || n % 8 != 0)
        throw InvalidAlignment();
    int skipped = 0;
    if (position % 8 != 0) {
        const int bits = 8 - static_cast<int>(position % 8);
        skipbits(bits);
        skipped += bits;
    }
    while (position % static_cast<unsigned int>(n) != 0) {
        skipbits(8);
        skipped += 8;
    }
    return skipped;
}

// The value is only peeked at, but alignment padding is really consumed.
unsigned int BitStreamReader::next(int n, bool bigEndian, bool isSigned, int alignment) {
    if (alignment > 0)
        align(alignment);
    if (bigEndian)
        return isSigned ? static_cast<unsigned int>(snextbits(n)) : nextbits(n);
    return isSigned ? static_cast<unsigned int>(little_snextbits(n)) : little_nextbits(n);
}

// Returns the bits passed over and stops in front of the match. Step 0 tries each bit offset; any
// other step must pass the test in align, a positive multiple of 8. Without a match the search
// ends in EndOfData.
unsigned int BitStreamReader::nextcode(unsigned int code, int n, int step) {
    unsigned int skipped = 0;
    if (step == 0) {
        while (nextbits(n) != code) {
            skipbits(1);
            ++skipped;
        }
        return skipped;
    }
    skipped += static_cast<unsigned int>(align(step));
    while (nextbits(n) != code) {
        skipbits(step);
        skipped += static_cast<unsigned int>(step);
    }
    return skipped;
}

} // namespace Utility
} // namespace QRN8
