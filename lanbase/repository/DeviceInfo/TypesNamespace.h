// The framework's types namespace, spelt once for the narrow and the UTF-16
// constants; DeviceInfo.xsd and the test documents carry the same text.
#pragma once

#define QRN8_REPOSITORY_TYPES_NAMESPACE "http://schemas.orlan.example/3.0.0/types"
