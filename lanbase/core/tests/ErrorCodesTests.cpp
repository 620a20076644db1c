#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "ErrorCodes.h"

using QRN8::Utility::translateSystemError;
namespace bs = boost::system;

TEST(ErrorCodes, TranslationByCategory) {
    const auto& fw = QRN8::Utility::get_qrn8_category();
    const auto& http = QRN8::http::get_http_category();
    struct Row {
        bs::error_code code;
        long expected;
    } rows[] = {
        {bs::error_code(0, http), 0},
        {bs::error_code(0, bs::generic_category()), 0},
        {bs::error_code(8, fw), 8},
        {bs::error_code(401, http), 265},
        {bs::error_code(404, http), 256},
        {bs::error_code(500, http), 256},
        {boost::asio::error::connection_refused, 260},
        {boost::asio::error::timed_out, 256},
        {boost::asio::error::connection_reset, 261},
        {boost::asio::error::access_denied, 257},
        {boost::asio::error::address_family_not_supported, 258},
        {boost::asio::error::address_in_use, 259},
        {boost::asio::error::host_unreachable, 262},
        {boost::asio::error::network_down, 263},
        {bs::error_code(ENOENT, bs::system_category()), 264},
        {boost::asio::error::eof, 2},
        {bs::error_code(ECONNREFUSED, bs::generic_category()), 2},
    };
    for (const auto& row : rows)
        EXPECT_EQ(translateSystemError(row.code), row.expected) << row.code.message();
}

TEST(ErrorCodes, Messages) {
    const auto& fw = QRN8::Utility::get_qrn8_category();
    EXPECT_STREQ(fw.name(), "QRN8.errors");
    EXPECT_EQ(fw.message(8), "Command is unsupported");
    EXPECT_EQ(fw.message(265), "Authorization failed");
    EXPECT_EQ(fw.message(256), "ORLAN Error 256");
    EXPECT_EQ(fw.message(0), "ORLAN Error 0");
    EXPECT_EQ(fw.message(-1), "ORLAN Error -1");
    EXPECT_EQ(&QRN8::Utility::qrn8_category, &fw);

    const auto& http = QRN8::http::get_http_category();
    EXPECT_STREQ(http.name(), "QRN8.http.errors");
    EXPECT_EQ(http.message(401), "Unauthorized");
    EXPECT_EQ(http.message(306), "Unknown HTTP error");
    EXPECT_EQ(http.message(418), "Unknown HTTP error");
    EXPECT_EQ(http.message(505), "HTTP version not supported");
    EXPECT_EQ(&QRN8::http::http_category, &http);
}
