#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include "Base64.h"

using namespace QRN8::Base64;

namespace {

std::string bytes(int n) {
    std::string data;
    for (int i = 0; i < n; ++i)
        data.push_back(static_cast<char>(i * 37 + 11));
    return data;
}

// Decode with a guard zone behind the promised room, so an overrun is visible.
struct Decoded {
    int result;
    std::string data;
    bool guardIntact;
};

Decoded decode(const std::string& text, unsigned int length) {
    const std::size_t room = 3 * (length / 4) + 1;
    std::vector<char> out(room + 8, '#');
    unsigned int outLength = 12345;
    int result = Decode(text.data(), length, out.data(), &outLength);
    bool intact = std::string(out.data() + room, 8) == std::string(8, '#');
    return {result, result == 0 ? std::string(out.data(), outLength) : std::string(), intact};
}

} // namespace

TEST(Base64, AllEncodersAgreeOnPadding) {
    const struct {
        std::string data;
        const char* text;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(c.data), c.text);
        EXPECT_EQ(base64Encode(c.data), c.text);
        EXPECT_EQ(base64Encode(std::vector<char>(c.data.begin(), c.data.end())), c.text);
        EXPECT_EQ(base64Encode(boost::iterator_range<const char*>(c.data.data(), c.data.data() + c.data.size())),
                  c.text);
    }
    EXPECT_EQ(Encode(bytes(400)).size(), 536u);
    EXPECT_EQ(base64Decode(Encode(bytes(400))), bytes(400));
}

TEST(Base64, BufferEncodeChecksTheRoom) {
    char out[16];
    unsigned int length = 0;
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Encode("foob", 4, out, 8, &length), 0);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(std::string(out, 9), "Zm9vYg==#"); // exactly the room: no zero byte

    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Encode("foob", 4, out, 9, &length), 0);
    EXPECT_STREQ(out, "Zm9vYg==");

    std::memset(out, '#', sizeof out);
    length = 0;
    EXPECT_EQ(Encode("foob", 4, out, 7, &length), -2);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(Encode(nullptr, 4, out, 16, &length), -1);
}

TEST(Base64, BufferDecodeResults) {
    const struct {
        std::string text;
        int result;
        std::string data;
    } cases[] = {
        {"Zm9v", 0, "foo"},
        {"Zm9vYg==", 0, "foob"},
        {"Zg==Zm8=", 0, std::string("f") + "fo"}, // "=" inside the text is accepted
        {"Zm9vYg", 0, "foo"},                     // a short tail is ignored
        {"Zm8", 0, ""},
        {"Z=9v", -1, ""},
        {"Zm9!", -1, ""},
        {"Zm9\xc3", -1, ""},
        {"", -1, ""},
        {std::string("\0Zm9", 4), -1, ""},
        {"+ Zm9v", 0, "foo"},
    };
    for (const auto& c : cases) {
        Decoded d = decode(c.text, static_cast<unsigned int>(c.text.size()));
        EXPECT_EQ(d.result, c.result) << c.text;
        EXPECT_EQ(d.data, c.data) << c.text;
        EXPECT_TRUE(d.guardIntact) << c.text;
    }
}

TEST(Base64, BufferDecodeStaysInsideInputAndRoomAfterThePrefix) {
    // The input ends where the length says; the bytes behind it must not be read.
    // Two groups would reach two bytes past the input once the prefix is skipped.
    const std::string text = "+ Zm9vYm";
    const std::string followed = text + "Fy";
    Decoded d = decode(followed, static_cast<unsigned int>(text.size()));
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.data, "foo");
    EXPECT_TRUE(d.guardIntact);

    EXPECT_EQ(decode("+ ", 2).result, -1);
    EXPECT_EQ(decode("+", 1).result, 0);
}

TEST(Base64, StringDecodeDropsTrailingZerosAndRejectsBadText) {
    EXPECT_EQ(base64Decode("Zm9vYg=="), "foob");
    EXPECT_EQ(base64Decode("Zm9"), "");
    EXPECT_EQ(base64Decode("AA=="), "");
    EXPECT_EQ(base64Decode("AGEA"), std::string("\0a", 2));
    EXPECT_EQ(base64Decode("Zm9!"), "");
    EXPECT_EQ(base64Decode("Zm-v"), "");
}

TEST(Base64, DecoderFilterReadsUrlSafeTextAndRejectsForeignCharacters) {
    std::ostringstream out;
    Decoder decoder;
    EXPECT_EQ(decoder.write(out, "-_8=", 4), 4);
    EXPECT_EQ(out.str(), "\xfb\xff");

    std::ostringstream plain;
    decoder.write(plain, "Zm9vYmFy", 8);
    EXPECT_EQ(plain.str(), "foobar");

    try {
        decoder.write(out, "Zm9!", 4);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Base64: symbol is not correct");
    }
    try {
        decoder.write(out, "Zm9vY", 5);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not write full decoded string");
    }
}

TEST(Base64, FiltersWorkInStreamChains) {
    // Longer than the chain's buffer, so the encoder sees several chunks.
    const std::string data = bytes(1000);
    std::string encoded;
    {
        boost::iostreams::filtering_ostream chain;
        chain.push(Encoder());
        chain.push(boost::iostreams::back_inserter(encoded));
        chain << data.substr(0, 1) << data.substr(1);
    }
    EXPECT_EQ(encoded, base64Encode(data));

    std::ostringstream direct;
    Encoder encoder;
    encoder.write(direct, "f", 1);
    encoder.write(direct, "oob", 3);
    encoder.close(direct);
    EXPECT_EQ(direct.str(), "Zm9vYg==");

    std::string decoded;
    {
        boost::iostreams::filtering_ostream chain;
        chain.push(Decoder());
        chain.push(boost::iostreams::back_inserter(decoded));
        chain << "Zm9vYg==";
    }
    EXPECT_EQ(decoded, "foob");
}
