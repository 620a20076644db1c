// Parsers that pull the system's parameters out of a network description,
// one per description format, as a flat name -> value map.
#pragma once

#include <map>
#include <string>

namespace QrnCv {

using ParameterMap = std::map<std::string, std::string>;

class INetworkParser {
public:
    virtual ParameterMap Parse(const std::string& description) const = 0;
    virtual ~INetworkParser() = default;
};

// OpenVINO IR (XML) or JSON descriptions; any other text gives an empty map.
class IntelParser final : public INetworkParser {
public:
    ParameterMap Parse(const std::string& description) const override;
};

// Caffe prototxt with net_parametrs entries; "changedModel" is the text without them.
class CaffeParserParams final : public INetworkParser {
public:
    ParameterMap Parse(const std::string& description) const override;
};

// XML parameter documents (<Params>); the network travels in the weights.
class ONNXParserParams : public INetworkParser {
public:
    ParameterMap Parse(const std::string& description) const override;
};

class AscendParser final : public ONNXParserParams {};

} // namespace QrnCv
