/*
 * Turns description texts into name and value maps, with Boost property trees for XML and JSON and
 * Xpressive patterns for prototxt. The parsers share no state, and values stay texts: nothing is
 * converted to numbers here. Geometry goes in through emplace, so a value the description names
 * outright beats one derived from its dimensions. Malformed input leaves as an exception, either
 * the library's own or a std::runtime_error.
 */
#include "netmodelinfo/NetworkParsers.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/xpressive/xpressive_static.hpp>

namespace QrnCv {
namespace {

namespace pt = boost::property_tree;

pt::ptree readXml(const std::string& text) {
    std::istringstream in(text);
    pt::ptree tree;
    pt::read_xml(in, tree);
    return tree;
}

} // namespace

ParameterMap IntelParser::Parse(const std::string& description) const {
    ParameterMap map;
    if (description.empty())
        return map;
    if (description[0] == '{') {
        std::istringstream in(description);
        pt::ptree tree;
        pt::read_json(in, tree);
        map.emplace("NumChannels", tree.get<std::string>("channels"));
        map.emplace("InputHeight", tree.get<std::string>("height"));
        map.emplace("InputWidth", tree.get<std::string>("width"));
        return map;
    }
    if (description[0] != '<')
        return map;
    const pt::ptree tree = readXml(description);
    const pt::ptree& layer = tree.get_child("net").get_child("layers").get_child("layer");
    // A data element with nothing in it has no attribute node to fetch, and get_child would throw.
    if (auto data = layer.get_child_optional("data"); data && !data->empty())
        for (const auto& attribute : data->get_child("<xmlattr>"))
            map.emplace(attribute.first, attribute.second.data());
    bool input = false;
    for (const auto& attribute : layer.get_child("<xmlattr>"))
        input = input || (attribute.first == "type" && attribute.second.data() == "Input");
    if (input) {
        std::vector<std::string> dims;
        for (const auto& child : layer.get_child("output.port"))
            if (child.first == "dim")
                dims.push_back(child.second.data());
        // Dims 1, 3, 64, 32 give 3 channels, height 64 and width 32; the first is unused and those
        // past the fourth are ignored.
        if (dims.size() < 4)
            throw std::runtime_error("Couldn't parse input dimensions");
        map.emplace("NumChannels", dims[1]);
        map.emplace("InputHeight", dims[2]);
        map.emplace("InputWidth", dims[3]);
    }
    return map;
}

ParameterMap ONNXParserParams::Parse(const std::string& description) const {
    const pt::ptree tree = readXml(description);
    ParameterMap map;
    // Children are taken whatever their tag, and a comment node counts too: having no name, it
    // makes get throw.
    for (const auto& child : tree.get_child("Params")) {
        std::string name = child.second.get<std::string>("name");
        map.emplace(std::move(name), child.second.get<std::string>("value"));
    }
    // Takes effect only if the document names no changedModel itself.
    map.emplace("changedModel", "");
    return map;
}

ParameterMap CaffeParserParams::Parse(const std::string& description) const {
    using namespace boost::xpressive;
    // Built per call, so concurrent reads share nothing.
    const sregex entry = as_xpr("net_parametrs:{name:") >> '"' >> (s1 = +~as_xpr('"')) >> '"' >> " value:" >>
                         (s2 = +_w >> !('.' >> +_w)) >> '}';
    // A repeated capture keeps just its last match, so the pattern below finds the whole run and
    // this one then walks its entries.
    const sregex dimension = *_s >> "dim:" >> *_s >> (s1 = +_d) >> *_s;
    const sregex dimensions = +(*_s >> "dim:" >> *_s >> +_d >> *_s);

    ParameterMap map;
    std::string cleaned;
    auto previous = description.begin();
    for (sregex_iterator it(description.begin(), description.end(), entry), end; it != end; ++it) {
        // Assigned, not emplaced: a later entry of the same name replaces the earlier.
        map[(*it)[1].str()] = (*it)[2].str();
        cleaned.append(previous, (*it)[0].first);
        previous = (*it)[0].second;
    }
    cleaned.append(previous, description.end());
    map.emplace("changedModel", cleaned);

    // The repetitions of the leftmost run of "dim:" entries.
    std::vector<std::string> runs;
    smatch run;
    if (regex_search(description, run, dimensions))
        for (sregex_iterator it(run[0].first, run[0].second, dimension), end; it != end; ++it)
            runs.push_back((*it)[1].str());
    // A run ends at any other text: of "input_dim: 1 input_dim: 3" only the first "dim: 1" is in
    // it, so the count is 1 and the read fails.
    if (runs.size() != 4)
        throw std::runtime_error("Couldn't parse input dimensions");
    map.emplace("NumChannels", runs[1]);
    map.emplace("InputHeight", runs[2]);
    map.emplace("InputWidth", runs[3]);
    return map;
}

} // namespace QrnCv
