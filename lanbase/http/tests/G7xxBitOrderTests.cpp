#include <vector>

#include <gtest/gtest.h>

#include "G7xxBitOrder.h"

using QRN8::Utility::convertG7xxBitOrder;

namespace {

std::vector<unsigned char> convert(const std::vector<unsigned char>& in, unsigned int rate,
                                   QRN8::Utility::CoversionDirection direction, unsigned char fill = 0xAA) {
    std::vector<unsigned char> out(in.size(), fill);
    const char* data = reinterpret_cast<const char*>(in.data());
    convertG7xxBitOrder(boost::make_iterator_range(data, data + in.size()), out.data(), rate, direction);
    return out;
}

} // namespace

TEST(G7xxBitOrder, RepacksKnownGroups) {
    using V = std::vector<unsigned char>;
    EXPECT_EQ(V({0xE4}), convert({0x1B}, 16000, QRN8::Utility::ToLsbFirst));
    EXPECT_EQ(V({0xE4}), convert({0x1B}, 16000, QRN8::Utility::ToMsbFirst));
    EXPECT_EQ(V({0x21}), convert({0x12}, 32000, QRN8::Utility::ToMsbFirst));
    EXPECT_EQ(V({0x88, 0xC6, 0xFA}), convert({0x05, 0x39, 0x77}, 24000, QRN8::Utility::ToLsbFirst));
    EXPECT_EQ(V({0x05, 0x39, 0x77}), convert({0x88, 0xC6, 0xFA}, 24000, QRN8::Utility::ToMsbFirst));
    EXPECT_EQ(V({0x20, 0x88, 0x41, 0x8A, 0x39}),
              convert({0x00, 0x44, 0x32, 0x14, 0xC7}, 40000, QRN8::Utility::ToLsbFirst));
}

TEST(G7xxBitOrder, RoundTripsAtEveryRate) {
    std::vector<unsigned char> data(60);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 37 + 11);
    for (unsigned int rate : {16000u, 24000u, 32000u, 40000u}) {
        auto there = convert(data, rate, QRN8::Utility::ToLsbFirst);
        EXPECT_EQ(data, convert(there, rate, QRN8::Utility::ToMsbFirst)) << rate;
    }
}

TEST(G7xxBitOrder, LeavesPartialGroupsAndUnknownRatesUntouched) {
    auto out = convert({0x05, 0x39, 0x77, 0x12}, 24000, QRN8::Utility::ToLsbFirst);
    EXPECT_EQ(0x88, out[0]);
    EXPECT_EQ(0xAA, out[3]);
    EXPECT_EQ(std::vector<unsigned char>({0xAA, 0xAA}), convert({0x12, 0x34}, 64000, QRN8::Utility::ToLsbFirst));
    EXPECT_EQ(std::vector<unsigned char>({0xAA, 0xAA, 0xAA}),
              convert({1, 2, 3}, 24000, static_cast<QRN8::Utility::CoversionDirection>(7)));

    // In place: the output may be the input.
    std::vector<unsigned char> buffer = {0x05, 0x39, 0x77};
    const char* data = reinterpret_cast<const char*>(buffer.data());
    convertG7xxBitOrder(boost::make_iterator_range(data, data + 3), buffer.data(), 24000, QRN8::Utility::ToLsbFirst);
    EXPECT_EQ(std::vector<unsigned char>({0x88, 0xC6, 0xFA}), buffer);
}
