// The result codes the analytics property calls answer with, as the host numbers them.
#pragma once

namespace QRN8 {
namespace Utility {

constexpr long RESULT_OK = 0;
constexpr long RESULT_GENERAL = 1;
constexpr long RESULT_NO_PROPERTY = 5;
constexpr long RESULT_OTHER_TYPE = 10;
constexpr long RESULT_BUFFER_TOO_SMALL = 11;

} // namespace Utility
} // namespace QRN8
