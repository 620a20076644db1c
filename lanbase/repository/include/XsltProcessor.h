// XSLT transformations: a style sheet compiled once, applied to any number of
// documents.
#pragma once

#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API XmlXsltProcessor {
public:
    XmlXsltProcessor() = default;
    XmlXsltProcessor(const XmlXsltProcessor&) = default;
    XmlXsltProcessor& operator=(const XmlXsltProcessor&) = default;
    virtual ~XmlXsltProcessor() = default;

    // The style sheet's whole output; std::runtime_error "XSLT transformation
    // has failed..." when the document cannot be read or transformed. Calls on
    // one processor must not overlap.
    virtual std::string Transform(const std::string& xml) = 0;
    virtual std::string Transform(const boost::filesystem::path& xmlFile) = 0;
};

// The style sheet as a complete document, or its file; std::runtime_error
// "Failed to compile XSLT..." when it cannot be read or compiled.
LANBASE_API std::unique_ptr<XmlXsltProcessor> CreateXmlXsltProcessor(const std::string& stylesheet);
LANBASE_API std::unique_ptr<XmlXsltProcessor> CreateXmlXsltProcessor(const boost::filesystem::path& stylesheetFile);

} // namespace Utility
} // namespace QRN8
