// The member names of the upload-parameters JSON that the desktop program
// writes and a driver's application uploader reads.
#pragma once

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

// The application archive or folder.
LANBASE_API extern const char* const JSON_UPLOAD_APPLICATION_PATH;
// The SSH password.
LANBASE_API extern const char* const JSON_UPLOAD_APPLICATION_SSH_PASS;
// The path of the SSH key file.
LANBASE_API extern const char* const JSON_UPLOAD_APPLICATION_SSH_KEY;
// The passphrase of the SSH key.
LANBASE_API extern const char* const JSON_UPLOAD_APPLICATION_SSH_PASSPHRASE;

} // namespace Utility
} // namespace QRN8
