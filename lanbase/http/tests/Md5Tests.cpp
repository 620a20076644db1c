#include <cstdio>
#include <sstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Md5.h"
#include "TempFolder.h"

using QRN8::Utility::md5;

namespace {

std::string hexOf(md5& hash) {
    return hash.digest().hex_str_value();
}

} // namespace

TEST(Md5, MatchesTheRfc1321TestSuite) {
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& entry : suite) {
        md5 direct(entry.first);
        EXPECT_EQ(entry.second, hexOf(direct)) << entry.first;
        md5 stepwise;
        stepwise.update(entry.first);
        EXPECT_EQ(entry.second, hexOf(stepwise)) << entry.first;
    }
}

TEST(Md5, PiecesAndBlockBoundariesGiveTheSameDigest) {
    for (unsigned int size : {55u, 56u, 63u, 64u, 65u, 1000u}) {
        std::string data(size, '\0');
        for (unsigned int i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 7 + 3);
        md5 whole(data.data(), size);
        md5 bytewise;
        for (char c : data)
            bytewise.update(&c, 1);
        EXPECT_EQ(hexOf(whole), hexOf(bytewise)) << size;
    }
}

TEST(Md5, ReadsStreamsWholeAndLeavesLengthFormEmpty) {
    for (std::size_t size : {1024u, 1025u}) {
        std::string data(size, 'x');
        std::istringstream in(data);
        md5 fromStream(in);
        md5 fromBytes(data.data(), static_cast<unsigned int>(size));
        EXPECT_EQ(hexOf(fromBytes), hexOf(fromStream)) << size;
    }
    std::istringstream in("abc");
    md5 lengthForm(in, 3);
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", hexOf(lengthForm));
}

TEST(Md5, HashesFilesAndTreatsMissingOnesAsEmpty) {
    OrlanTest::TempFolder folder("md5");
    const boost::filesystem::path file = folder.write("abc", "abc");
    md5 fromFile(file);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", hexOf(fromFile));
    boost::filesystem::remove(file);
    md5 missing(file);
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", hexOf(missing));
}

TEST(Md5, DigestIsStableAndCopiesCarryTheState) {
    md5 hash("ab");
    const md5::digest_type& first = hash.digest();
    const char* text = first.hex_str_value();
    EXPECT_EQ(text, hash.digest().hex_str_value());

    md5 running("a");
    md5 copy(running);
    copy.update("bc");
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", hexOf(copy));
    EXPECT_EQ("0cc175b9c0f1b6a831c399e269772661", hexOf(running));
}

TEST(Md5, DigestTypeRoundTripsThroughText) {
    md5 hash("abc");
    const md5::digest_type& digest = hash.digest();
    char upper[33] = "900150983CD24FB0D6963F7D28E17F72";
    md5::digest_type fromText(upper);
    EXPECT_EQ(0, std::memcmp(digest.value(), fromText.value(), 16));
    EXPECT_STREQ("900150983cd24fb0d6963f7d28e17f72", fromText.hex_str_value());
    md5::digest_type empty;
    EXPECT_STREQ("00000000000000000000000000000000", empty.hex_str_value());
}
