/*
 * Defines four JSON key names, for the path and the SSH password, key and passphrase of an upload.
 */
#include "UploadParameters.h"

namespace QRN8 {
namespace Utility {

const char* const JSON_UPLOAD_APPLICATION_PATH = "path";
const char* const JSON_UPLOAD_APPLICATION_SSH_PASS = "sshPass";
const char* const JSON_UPLOAD_APPLICATION_SSH_KEY = "sshKey";
const char* const JSON_UPLOAD_APPLICATION_SSH_PASSPHRASE = "sshPassphrase";

} // namespace Utility
} // namespace QRN8
