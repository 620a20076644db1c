// The bit-stream reader and the H.264 interlace decision.
#include <gtest/gtest.h>

#include <cstring>

#include "BitStreamReader.h"
#include "H264Interlace.h"
#include "MediaTestSupport.h"
#include "ParametersContainer.h"

using namespace QRN8::Utility;
using namespace MediaTest;

namespace {
// The reader works on a range over the bytes, so b must outlive it; hence the named arrays in the
// tests instead of temporaries.
BitStreamReader reader(const Bytes& b) { return BitStreamReader(range(b)); }
} // namespace

TEST(BitStreamReader, FieldsPeeksAndErrors) {
    const Bytes a = bytes({0xA5, 0x0F});
    BitStreamReader r = reader(a);
    // 0xA5 0x0F is 1010 0101 0000 1111: four bits give 10, the next eight 0101 0000, and four are
    // left, too few for the peek and the skip below.
    EXPECT_EQ(r.getbits(4), 10u);
    EXPECT_EQ(r.getbits(8), 0x50u);
    EXPECT_EQ(r.getpos(), 12u);
    EXPECT_THROW(r.nextbits(8), BitStreamReader::EndOfData);
    EXPECT_EQ(r.getpos(), 12u);
    EXPECT_THROW(r.skipbits(8), BitStreamReader::EndOfData);
    EXPECT_FALSE(r.atend()); // a failed skip moves the read bit, not the position

    const Bytes f0 = bytes({0xF0});
    // Four set bits read as signed give -1, but a one-bit field has no sign and reads as 1.
    EXPECT_EQ(reader(f0).sgetbits(4), -1);
    const Bytes x80 = bytes({0x80});
    EXPECT_EQ(reader(x80).sgetbits(1), 1);
    const Bytes le = bytes({0x34, 0x12});
    EXPECT_EQ(reader(le).little_getbits(16), 0x1234u);
    const Bytes five = bytes({0x12, 0x34, 0x56, 0x78, 0x9A});
    BitStreamReader wide = reader(five);
    wide.skipbits(4);
    // 32 bits from bit 4 on touch five bytes, more than one 32-bit word holds.
    EXPECT_EQ(wide.nextbits(32), 0x23456789u);

    const Bytes zeros(4, 0);
    BitStreamReader z = reader(zeros);
    z.skipbits(3);
    // align returns the bits it skipped: from 3 to the next multiple of 16 is 13.
    EXPECT_EQ(z.align(16), 13);
    EXPECT_THROW(z.align(12), BitStreamReader::InvalidAlignment);
    const Bytes code = bytes({0, 0, 0, 1});
    EXPECT_EQ(reader(code).nextcode(1, 24, 8), 8u);
    EXPECT_EQ(reader(code).nextcode(1, 24, 0), 8u);
    EXPECT_THROW(reader(zeros).nextcode(1, 24, 8), BitStreamReader::EndOfData);

    double value = 3.25;
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Bytes be;
    for (int i = 7; i >= 0; --i)
        be.push_back(static_cast<char>(bits >> (8 * i)));
    BitStreamReader d = reader(be);
    // nextdouble leaves the position alone, so getdouble reads the same eight bytes.
    EXPECT_EQ(d.nextdouble(), 3.25);
    EXPECT_EQ(d.getdouble(), 3.25);
    Bytes little(be.rbegin(), be.rend());
    EXPECT_EQ(reader(little).little_getdouble(), 3.25);
    EXPECT_THROW(reader(a).putbits(1, 1), BitStreamReader::WriteFailed);
    EXPECT_EQ(BitStreamReader::err2msg(7), "Unknown error");
    EXPECT_EQ(BitStreamReader::err2msg(3), "Read failed");
}

TEST(UseH264Interlaced, CodecByResolution) {
    ParametersContainer text;
    text.setPersistentParam("resolution", std::string("720x576"));
    ParametersContainer other;
    other.setPersistentParam("resolution", std::string("1920x1080"));
    ParametersContainer number;
    number.setPersistentParam("resolution", 720);
    ParametersContainer none;
    // Only "H264" in capitals with a string equal to the given resolution becomes I264. A numeric
    // or absent resolution leaves the name as it is, and a null codec gives an empty string.
    const struct {
        const char* codec;
        const ParametersContainer* parameters;
        const char* result;
    } cases[] = {
        {"H264", &text, "I264"}, {"H264", &other, "H264"}, {"h264", &text, "h264"},
        {"H265", &text, "H265"}, {nullptr, &text, ""},     {"H264", &number, "H264"},
        {"H264", &none, "H264"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(useH264Interlaced(c.codec, *c.parameters, "720x576"), c.result) << (c.codec ? c.codec : "null");
}
