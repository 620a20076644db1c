// The value of a Content-Type header split into type, subtype and parameters.
#pragma once

#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace http {
class HttpResponse;
} // namespace http

namespace Utility {

class LANBASE_API ContentTypeParser {
public:
    // White space outside quotes is dropped; a quoted parameter value is
    // unquoted, keeping what stands inside the quotes. Bad input stores what
    // parsed before the fault and reports nothing.
    explicit ContentTypeParser(const std::string& text);
    // Parses the Content-Type of a 2xx or 302 response; any other response
    // (or none) leaves everything empty.
    explicit ContentTypeParser(boost::shared_ptr<http::HttpResponse> response);

    std::string getType() const { return type_; }
    std::string getSubType() const { return subtype_; }
    // Exact, case-sensitive name; empty when absent.
    std::string getParameter(const std::string& name) const;

private:
    void parseContentType(const std::string& text);

    std::string type_;
    std::string subtype_;
    std::map<std::string, std::string> parameters_;
};

} // namespace Utility
} // namespace QRN8
