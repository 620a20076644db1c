// Stand-in for the model decryption library: sealed model files (AES-256-GCM)
// under a key provisioned on the camera. Slot order is what libNetModelInfo
// calls through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The library's exports; built with hidden visibility.
#define MODELSEAL_API __attribute__((visibility("default")))

namespace QRN8 {
struct ILogger;
}

namespace QrnCv {

// Named contents, in file order.
using ModelParts = std::vector<std::pair<std::string, std::string>>;

// The key file's variable and its default.
constexpr const char* MODELSEAL_KEY_VARIABLE = "MODELSEAL_KEY_FILE";
constexpr const char* MODELSEAL_DEFAULT_KEY_FILE = "/etc/modelseal/model.key";

// Failures are std::runtime_error: "Model key not provisioned: <key path>",
// "Model key refused: <key path>" (not a regular 32-byte file of ours that no
// other user can read), "Sealed model damaged: <path>" (also a wrong key),
// "Cannot open model file: <path>".
class MODELSEAL_API IModelSeal {
public:
    virtual ~IModelSeal() = default;
    // Writes path: the label header (read without the key), then each part sealed.
    virtual void seal(const std::string& path, const ModelParts& parts, const std::vector<std::int32_t>& labels) = 0;
    virtual std::string version() const = 0;
    virtual ModelParts decrypt(const std::string& path) = 0;
};

// The stand-in writes no log (failures reach the caller as the exceptions
// above), so the framework's logger stays opaque to it; it may be null.
MODELSEAL_API std::unique_ptr<IModelSeal> CreateModelSeal(QRN8::ILogger* logger);

} // namespace QrnCv
