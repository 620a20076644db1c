// The bytes of the broadcast search: the probe every round sends and the two
// signatures a reply starts with. A site sets its cameras' values in the
// driver description (its "search" element, read by readSearchValues); the
// constants below are the defaults, this project's own values, which real
// devices do not answer.
#pragma once

#include <cstddef>
#include <string>

namespace QRN8 {
struct ILogger;
} // namespace QRN8

namespace Dynacolor {

// 24 characters of the Base64 alphabet, sent without a terminating zero byte.
constexpr char SEARCH_PROBE[] = "T3JsYW5EeW5hY29sb3JQcm9i";
constexpr std::size_t SEARCH_PROBE_SIZE = sizeof(SEARCH_PROBE) - 1;
static_assert(SEARCH_PROBE_SIZE == 24, "the probe is 24 bytes");

constexpr std::size_t SIGNATURE_SIZE = 10;
// The first signature; models the repository does not know are dropped.
constexpr char FIRST_SIGNATURE[] = "ORLDYNSIG1";
// The second, of Norvane-brand devices: unknown models are still reported.
constexpr char SECOND_SIGNATURE[] = "ORLDYNSIG2";
static_assert(sizeof(FIRST_SIGNATURE) - 1 == SIGNATURE_SIZE && sizeof(SECOND_SIGNATURE) - 1 == SIGNATURE_SIZE,
              "signatures are 10 bytes");

constexpr unsigned short SEARCH_BROADCAST_PORT = 6666;
constexpr unsigned short SEARCH_BIND_PORT = 6667;

// The namespace of the description's "search" element; the hub's reader and schema pass over it.
constexpr char SEARCH_NAMESPACE[] = "urn:orlan:dynacolor:search";

struct SearchValues {
    std::string probe{SEARCH_PROBE, SEARCH_PROBE_SIZE};
    std::string firstSignature{FIRST_SIGNATURE, SIGNATURE_SIZE};
    std::string secondSignature{SECOND_SIGNATURE, SIGNATURE_SIZE};
};

// The values of the "search" element of the description's driver (attributes "probe": 24 Base64 characters;
// "firstSignature", "secondSignature": 10 bytes as 20 hexadecimal digits). A missing element or attribute keeps the
// default; a malformed attribute too, with one ERROR line; a description that does not read gives the defaults.
SearchValues readSearchValues(const std::string& descriptionPath, QRN8::ILogger* logger);

// The module's values, which every search takes when it is made: the description's, set once the plug-in is
// initialised; the defaults before.
const SearchValues& moduleSearchValues();
void setModuleSearchValues(SearchValues values);

} // namespace Dynacolor
