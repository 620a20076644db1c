// The traffic mask: credentials in headers, SOAP elements and URLs, wherever the blocks of a message are cut, and
// what it holds back at a block's end.
#include <string>

#include <gtest/gtest.h>

#include "InputSweeps.h"
#include "TrafficMask.h"

namespace {

TEST(TrafficMask, HidesCredentialsWhereverABlockIsCut) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"POST / HTTP/1.1\r\nHost: cam\r\nAuthorization: Digest username=\"admin\", response=\"abc\"\r\n\r\n<a/>",
         "POST / HTTP/1.1\r\nHost: cam\r\nAuthorization: ***\r\n\r\n<a/>"},
        {"authorization: Basic YWRtaW46c2VjcmV0\n\n", "authorization: ***\n\n"},
        {"<h><wsse:Security s:mustUnderstand=\"true\"><wsse:UsernameToken><wsse:Username>admin</wsse:Username>"
         "<wsse:Password Type=\"x\">digest==</wsse:Password><wsse:Nonce>n</wsse:Nonce></wsse:UsernameToken>"
         "</wsse:Security></h><b/>",
         "<h><wsse:Security s:mustUnderstand=\"true\">***</wsse:Security></h><b/>"},
        {"<tds:User><tt:Username>op</tt:Username><tt:Password>topsecret</tt:Password></tds:User>",
         "<tds:User><tt:Username>op</tt:Username><tt:Password>***</tt:Password></tds:User>"},
        {"<Password>a</Password><Password>b</Password>", "<Password>***</Password><Password>***</Password>"},
        {"<tt:Password/><x>keep</x><PasswordHint>h</PasswordHint>",
         "<tt:Password/><x>keep</x><PasswordHint>h</PasswordHint>"},
        {"<tt:Uri>rtsp://admin:pw@192.0.2.5:554/s1?user=admin&amp;password=pw</tt:Uri><tt:Uri>rtsp://x/y</tt:Uri>",
         "<tt:Uri>rtsp://***@192.0.2.5:554/s1?user=***&amp;password=***</tt:Uri><tt:Uri>rtsp://x/y</tt:Uri>"},
        {"HTTP/1.1 302 Found\r\nLocation: http://u:p@cam/x\r\n\r\n",
         "HTTP/1.1 302 Found\r\nLocation: http://***@cam/x\r\n\r\n"},
        // An '@' anywhere before the query ends user information: devices put '/' in passwords unescaped.
        {"<a href=\"http://u:p@cam/\">see mailto:me@cam or ://@ and http://cam/@x and http://u:p/w@cam/y</a>",
         "<a href=\"http://***@cam/\">see mailto:me@cam or ://@ and http://***@x and http://***@cam/y</a>"},
        // User information holding '?', '#', a blank or a quote, in a SOAP element and in a header.
        {"<tt:Uri>rtsp://dev?pass@192.0.2.5/s1</tt:Uri><tt:Uri>rtsp://u:p#w@192.0.2.5/s2</tt:Uri>",
         "<tt:Uri>rtsp://***@192.0.2.5/s1</tt:Uri><tt:Uri>rtsp://***@192.0.2.5/s2</tt:Uri>"},
        {"<tt:Uri>rtsp://u:my pass@192.0.2.5/s1</tt:Uri>", "<tt:Uri>rtsp://***@192.0.2.5/s1</tt:Uri>"},
        {"HTTP/1.1 302 Found\r\nLocation: http://u:it's \"me\"@cam/x\r\n\r\n",
         "HTTP/1.1 302 Found\r\nLocation: http://***@cam/x\r\n\r\n"},
    };
    for (const Case& c : cases) {
        QRN8::asio::TrafficMask whole;
        EXPECT_EQ(whole.apply(c.in.data(), c.in.size()), c.out) << c.in;
        OrlanTest::forEachSplit(c.in, [&](const std::string& first, const std::string& rest) {
            QRN8::asio::TrafficMask mask;
            std::string out = mask.apply(first.data(), first.size());
            out += mask.apply(rest.data(), rest.size());
            EXPECT_EQ(out, c.out) << "cut after " << first.size() << " of " << c.in;
        });
    }
}

TEST(TrafficMask, HeldBackWordsComeOutMaskedWhenTheMessageEnds) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"HTTP/1.1 500 Error\r\nContent-Length: 19\r\n\r\nsee rtsp://u:pw@h/x",
         "HTTP/1.1 500 Error\r\nContent-Length: 19\r\n\r\nsee rtsp://***@h/x"},
        {"plain text ends here", "plain text ends here"},
        {"see rtsp://u:my pass@h/x now", "see rtsp://***@h/x now"},
        {"<x>Author", "<x>Author"},
        // Inside a masked element nothing of it comes out; the next message starts afresh.
        {"<tt:Password>secret", "<tt:Password>***"},
    };
    for (const Case& c : cases) {
        OrlanTest::forEachSplit(c.in, [&](const std::string& first, const std::string& rest) {
            QRN8::asio::TrafficMask mask;
            std::string out = mask.apply(first.data(), first.size());
            out += mask.apply(rest.data(), rest.size());
            out += mask.finish();
            EXPECT_EQ(out, c.out) << "cut after " << first.size() << " of " << c.in;
            EXPECT_EQ(mask.apply("<a>b</a>", 8) + mask.finish(), "<a>b</a>");
        });
        EXPECT_EQ(QRN8::asio::maskTraffic(c.in), c.out);
    }
}

} // namespace
