// The bytes of the broadcast search: the probe every round sends and the two
// signatures a reply starts with. They are this project's own values; real
// devices answer only their vendor's, which a deployment must put here.
#pragma once

#include <cstddef>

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

} // namespace Dynacolor
