// Turns an XML document in any byte encoding into UTF-8 and makes its XML
// declaration say so.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API XmlTranscoder {
public:
    // What happens to input that cannot be decoded or represented.
    enum OnUnconvertable {
        Skip = 0, // dropped without notice; text needing no conversion is not validated
        Stop = 1  // fails the call with code 1; text needing no conversion is validated
    };

    class LANBASE_API ErrorCategory : public boost::system::error_category {
    public:
        const char* name() const noexcept override;
        std::string message(int value) const override;
    };

    // The category of every failure code of ToUtf8: 1 unconvertible character,
    // 2 unsupported charset, 3 file read error, 4 no XML header; -1 is no
    // failure: the input is already correct UTF-8 and the result was left empty.
    static const boost::system::error_category& GetErrorCategory();

    XmlTranscoder() = default;
    XmlTranscoder(const XmlTranscoder&) = default;
    XmlTranscoder& operator=(const XmlTranscoder&) = default;
    virtual ~XmlTranscoder() = default;

    // A non-empty overrideXmlDeclEncoding names the input's charset and wins
    // over the declaration (UTF-8 family only).
    virtual std::string ToUtf8(ILogger* logger, const char* data, std::size_t size, boost::system::error_code& ec,
                               const std::string& overrideXmlDeclEncoding) = 0;
    virtual std::string ToUtf8(ILogger* logger, const std::string& xml, boost::system::error_code& ec,
                               const std::string& overrideXmlDeclEncoding) = 0;
    // Gives the text back unchanged, without a copy, when it needs no conversion.
    virtual std::string ToUtf8(ILogger* logger, std::string&& xml, boost::system::error_code& ec,
                               const std::string& overrideXmlDeclEncoding) = 0;
    virtual std::string ToUtf8(ILogger* logger, const boost::filesystem::path& file, boost::system::error_code& ec,
                               const std::string& overrideXmlDeclEncoding) = 0;
};

LANBASE_API std::unique_ptr<XmlTranscoder> CreateSimpleXmlTranscoder(XmlTranscoder::OnUnconvertable policy);

} // namespace Utility
} // namespace QRN8
