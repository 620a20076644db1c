#include <exception>
#include <utility>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "LoggerHelper.h"
#include "StringUtils.h"
#include "dynacolor/SearchConstants.h"

namespace Dynacolor {

namespace {

const char* const ELEMENT = "search";
const char* const ATTRIBUTES = "<xmlattr>";

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// "search" with its own default namespace, or "<prefix>:search" with the prefix declared on it.
bool isSearchElement(const std::string& name, const boost::property_tree::ptree& element) {
    std::string declaration = "xmlns";
    if (name != ELEMENT) {
        const std::string suffix = std::string(":") + ELEMENT;
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            return false;
        declaration += ":" + name.substr(0, name.size() - suffix.size());
    }
    const boost::optional<std::string> uri =
        element.get_optional<std::string>(std::string(ATTRIBUTES) + "." + declaration);
    return uri && *uri == SEARCH_NAMESPACE;
}

bool readProbe(const std::string& text, std::string& probe) {
    if (text.size() != SEARCH_PROBE_SIZE)
        return false;
    for (char c : text)
        if (!isBase64Character(c))
            return false;
    probe = text;
    return true;
}

bool readSignature(const std::string& text, std::string& signature) {
    if (text.size() != 2 * SIGNATURE_SIZE)
        return false;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = QRN8::Utility::hexValue(text[i]), low = QRN8::Utility::hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    signature = bytes;
    return true;
}

} // namespace

SearchValues readSearchValues(const std::string& descriptionPath, QRN8::ILogger* logger) {
    SearchValues values;
    boost::property_tree::ptree description;
    try {
        boost::property_tree::read_xml(descriptionPath, description, boost::property_tree::xml_parser::no_comments);
    } catch (const std::exception&) {
        QRN8_LOG_ERROR(logger) << " Dynacolor: the description does not read; the search uses its default values";
        return values;
    }
    const boost::optional<boost::property_tree::ptree&> driver = description.get_child_optional("repository.driver");
    if (!driver)
        return values;
    for (const auto& child : *driver) {
        if (!isSearchElement(child.first, child.second))
            continue;
        struct Attribute {
            const char* name;
            bool (*read)(const std::string&, std::string&);
            std::string* target;
        } attributes[] = {{"probe", readProbe, &values.probe},
                          {"firstSignature", readSignature, &values.firstSignature},
                          {"secondSignature", readSignature, &values.secondSignature}};
        for (const Attribute& attribute : attributes) {
            const boost::optional<std::string> text =
                child.second.get_optional<std::string>(std::string(ATTRIBUTES) + "." + attribute.name);
            if (text && !attribute.read(*text, *attribute.target))
                QRN8_LOG_ERROR(logger) << " Dynacolor: the search's " << attribute.name
                                       << " in the description is malformed; the default is used";
        }
        break;
    }
    return values;
}

namespace {
SearchValues& moduleValues() {
    static SearchValues values;
    return values;
}
} // namespace

const SearchValues& moduleSearchValues() {
    return moduleValues();
}

void setModuleSearchValues(SearchValues values) {
    moduleValues() = std::move(values);
}

} // namespace Dynacolor
