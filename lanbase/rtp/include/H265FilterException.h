// The stream errors of the H.265 depacketizer: code, its text and a detail.
#pragma once

#include <exception>
#include <string>

namespace QRN8 {
namespace Utility {

// The codes the depacketizer raises for a broken stream.
class H265FilterException {
public:
    class StreamError : public std::exception {
    public:
        StreamError(int code, const std::string& detail) : code_(code) {
            text_ = codeText(code);
            text_ += " ";
            text_ += detail;
        }
        const char* what() const noexcept override { return text_.c_str(); }
        int get() const { return code_; }

    private:
        static const char* codeText(int code) {
            switch (code) {
            case 1:
                return "Invalid sequence or parsing error.Forbidden zero bit isn't equal 0.";
            case 2:
                return "Invalid sequence or parsing error.Start bit and end bit equals 1.";
            case 3:
                return "General parsing error.Invalid pointer.";
            case 5:
                return "TemporalID violation.";
            default:
                return "Unknown error.";
            }
        }
        int code_;
        std::string text_;
    };
};

} // namespace Utility
} // namespace QRN8
