/*
 * Rewrites a reported model name by exact alias lookup or by matching it against the start of the
 * repository's entries. The alias functions change the string in place and leave an unknown name
 * as it is. The repository rule edits model and brand together.
 */
#include "dynacolor/ModelNames.h"

#include <algorithm>
#include <cstring>
#include <locale>
#include <map>
#include <utility>
#include <vector>

#include "StringUtils.h"

namespace Dynacolor {

namespace {

constexpr std::size_t MAX_DISPLAYED_TEXT = 256;

using AliasTable = std::vector<std::pair<std::string, std::string>>;

const AliasTable& initModelAliasTable() {
    static const AliasTable table = {
        {"IP PTZ", "Apix-Bullet/M23312"}, {"NH053", "W2S1-5(W5)"},           {"NH063", "W2S1-6(W6)"},
        {"NH073", "W2S1-7(W7)"},          {"NV053", "W2V1-5(W5)"},           {"NV063", "W2V1-6(W6)"},
        {"NV073", "W2V1-7(W7)"},          {"Quasar Camera", "CM-6206-H1-I"},
    };
    return table;
}

const AliasTable& initModelAliasTable2() {
    static const AliasTable table = {{"NH221", "HD WDR"}};
    return table;
}

// key begins with prefix, each character compared upper-cased in the global locale.
bool startsWithIgnoringCase(const std::string& key, const std::string& prefix) {
    if (prefix.size() > key.size())
        return false;
    const std::locale locale;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(key[i], locale) != std::toupper(prefix[i], locale))
            return false;
    return true;
}

} // namespace

// One replacement at most: the new name is not looked up again.
void normalizeModel(std::string& model) {
    for (const auto& alias : initModelAliasTable())
        if (model == alias.first) {
            model = alias.second;
            return;
        }
}

bool normalizeInMotionModel(std::string& model) {
    for (const auto& alias : initModelAliasTable2())
        if (std::strcmp(model.c_str(), alias.first.c_str()) == 0) {
            model = alias.second;
            return true;
        }
    return false;
}

void normalizeRepositoryModel(QRN8::MMD::IpDeviceSearchResult& result, const QRN8::GDRV::DriverInfo& driver) {
    // The added space lets a repository name that ends in a space match a whole word: "NH05 "
    // matches the model "NH05" but not "NH053".
    const std::string key = result.model + " ";
    std::map<std::string, const QRN8::GDRV::ModelInfo*> remembered;
    for (const QRN8::GDRV::DeviceInfo& type : driver.devices)
        for (const QRN8::GDRV::ModelInfo& entry : type.models)
            if (startsWithIgnoringCase(key, entry.name)) {
                // Later matches overwrite earlier ones, so the last one in repository order stands
                // unless the lookup below finds the key itself.
                result.model = entry.name;
                result.brand = entry.brand;
                remembered.emplace(entry.name, &entry);
            }
    auto exact = remembered.find(key);
    if (exact != remembered.end()) {
        result.model = exact->second->name;
        result.brand = exact->second->brand;
    }
}

std::string displayText(const std::string& text) {
    // The limit counts input bytes; escaping can make the returned text longer.
    const std::size_t length = std::min(text.size(), MAX_DISPLAYED_TEXT);
    return QRN8::Utility::toAsciiString(text.data(), text.data() + length);
}

} // namespace Dynacolor
