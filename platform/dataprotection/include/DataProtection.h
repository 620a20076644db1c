// Per-user protection of small secrets, in place of the user-scope data
// protection calls of Windows. The data is sealed with AES-256-GCM under a key
// that belongs to the user alone; the entropy text is bound to the sealed bytes
// (authenticated, not stored), so a blob only opens for the name it was made for.
#pragma once

#include <string>

namespace DataProtection {

enum Status {
    PROTECTION_OK = 0,
    // No key file yet: nothing sealed by this user can be opened.
    PROTECTION_NO_KEY = 1,
    // The key file is another user's, open to others, not a plain file of 32
    // bytes, or could not be made.
    PROTECTION_KEY_REFUSED = 2,
    // The sealed bytes are cut, altered, or were made with another key or name.
    PROTECTION_DAMAGED = 3,
};

// $XDG_DATA_HOME/larkspan/password.key, with ~/.local/share when XDG_DATA_HOME
// is unset or not absolute.
std::string keyFilePath();

// Seals plain into blob (nonce, ciphertext and tag). Makes the key, and its
// folder with mode 0700, when there is none yet.
Status protectData(const std::string& plain, const std::string& entropy, std::string& blob);

// Opens a blob made by protectData with the same entropy. Never makes a key.
Status unprotectData(const std::string& blob, const std::string& entropy, std::string& plain);

} // namespace DataProtection
