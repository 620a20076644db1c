// The stream errors of the H.265 depacketizer: code, its text and a detail.
#pragma once

#include <exception>
#include <string>

namespace QRN8 {
namespace Utility {

// The codes the H.265 depacketizer and the H.265 filter raise for a broken
// stream; an unknown code has its own text and no detail.
class H265FilterException {
public:
    class StreamError : public std::exception {
    public:
        StreamError(int code, const std::string& detail) : code_(code) {
            text_ = codeText(code);
            if (code >= 1 && code <= 14) {
                text_ += " ";
                text_ += detail;
            }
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
            case 4:
                return "Forbidden zero bit violation.";
            case 5:
                return "TemporalID violation.";
            case 6:
                return "PPS id is out of range.";
            case 7:
                return "Invalid slice segment address.";
            case 8:
                return "Unknown slice type.";
            case 9:
                return "Inter slices in an IRAP frame.";
            case 10:
                return "Don't find Annex B header 0x000001 or 0x00000001.";
            case 11:
                return "Incorrect input offset.";
            case 12:
                return "Parsing error. Skip frame.";
            case 13:
                return "Invalid input sequence. Skip frames until got keyframe.";
            case 14:
                return "Unknown NALU type";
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
