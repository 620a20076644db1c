// Session descriptions (RFC 4566 syntax) as devices return them to DESCRIBE:
// the parsed records, the parsers, the look-ups, and the playable tracks made
// from media descriptions with their rtpmap and fmtp values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {
namespace SDP {

enum NetworkType { NETWORK_TYPE_NONE = 0, NETWORK_TYPE_IN = 1 };
enum AddressType { ADDRESS_TYPE_NONE = 0, ADDRESS_TYPE_IP4 = 1, ADDRESS_TYPE_IP6 = 2 };
enum EncryptionMethod {
    ENCRYPTION_NONE = 0,
    ENCRYPTION_CLEAR = 1,
    ENCRYPTION_BASE64 = 2,
    ENCRYPTION_URI = 3,
    ENCRYPTION_PROMPT = 4
};
enum LookupScope { LookupMedia = 0, LookupMediaThenSession = 1 };

struct ConnectionInfo {
    NetworkType networkType = NETWORK_TYPE_NONE;
    AddressType addressType = ADDRESS_TYPE_NONE;
    std::string address;
};

struct Origin {
    std::string userName;
    std::string sessionId;
    std::string sessionVersion;
    ConnectionInfo connectionInfo;
};

struct Bandwidth {
    std::string type;
    double value = 0.0;
};

struct TimeDescription {
    std::uint32_t start = 0;
    std::uint32_t stop = 0;
    boost::optional<std::string> repeat;
};

struct Encryption {
    EncryptionMethod method = ENCRYPTION_NONE;
    boost::optional<std::string> key;
};

struct Attribute {
    std::string name;
    boost::optional<std::string> value;
};

struct MediaAnnouncement {
    std::string media;
    std::uint32_t port = 0;
    std::uint32_t numberOfPorts = 0;
    std::string protocol;
    std::vector<std::string> formats;
};

struct MediaDescriptionFields {
    std::vector<ConnectionInfo> connections;
    boost::optional<std::string> information;
    std::vector<Bandwidth> bandwidths;
    boost::optional<Encryption> encryption;
    std::vector<Attribute> attributes;
};

struct MediaDescription {
    std::string media;
    std::uint32_t port = 0;
    std::uint32_t numberOfPorts = 0;
    std::string protocol;
    std::vector<std::string> formats;
    boost::optional<MediaDescriptionFields> fields;
};

struct SessionDescription {
    std::int32_t version = -1;
    Origin origin;
    std::string sessionName;
    boost::optional<std::string> information;
    boost::optional<std::string> uri;
    std::vector<std::string> emails;
    std::vector<std::string> phones;
    boost::optional<ConnectionInfo> connection;
    std::vector<Bandwidth> bandwidths;
    std::vector<TimeDescription> times;
    boost::optional<Encryption> encryption;
    std::vector<Attribute> attributes;
    std::vector<MediaDescription> mediaDescriptions;
};

// Limits on what a device may send: longer lines end the parse like malformed
// ones, further sections and attributes are not read, and a larger
// description is refused.
constexpr std::size_t SDP_MAX_LINE = 16 * 1024;
constexpr std::size_t SDP_MAX_MEDIA_SECTIONS = 64;
constexpr std::size_t SDP_MAX_ATTRIBUTES = 1024;
constexpr std::size_t SDP_MAX_DESCRIPTION = 1024 * 1024;

LANBASE_API extern const char AUDIO_MEDIA_DESCRIPTION[];
LANBASE_API extern const char VIDEO_MEDIA_DESCRIPTION[];
LANBASE_API extern const char APPLICATION_MEDIA_DESCRIPTION[];
LANBASE_API extern const char TRANSPORT_RTP_AVP[];
LANBASE_API extern const char TRANSPORT_UDP[];

// False when the text does not begin with a v= line (first and out untouched)
// or exceeds SDP_MAX_DESCRIPTION; otherwise true with first at the first
// character no rule took. Never throws for bad input.
template <class Iterator> bool parseSDP(Iterator& first, Iterator last, SessionDescription& out);
template <> LANBASE_API bool parseSDP<const char*>(const char*& first, const char* last, SessionDescription& out);

// Parses consecutive m= sections; false only for a text over SDP_MAX_DESCRIPTION.
template <class Iterator>
bool parseMediaDescription(Iterator& first, Iterator last, std::vector<MediaDescription>& out);
template <>
LANBASE_API bool parseMediaDescription<const char*>(const char*& first, const char* last,
                                                    std::vector<MediaDescription>& out);

LANBASE_API std::vector<MediaDescription>::const_iterator findMediaDescription(const SessionDescription& sd,
                                                                               const std::string& media);
LANBASE_API bool getMediaDescAttributeValue(const SessionDescription& sd, const std::string& media,
                                            const std::string& name, std::string& value);
LANBASE_API bool getMediaDescAttributeValue(const SessionDescription& sd, const std::string& media,
                                            const std::string& name, std::vector<std::string>& values,
                                            LookupScope scope);
LANBASE_API bool getMediaDescList(const SessionDescription& sd, const std::string& media,
                                  std::vector<std::string>& formats);

// Tracks --------------------------------------------------------------------

struct MediaFormat {
    std::string encodingName;
    std::uint32_t clockRate = 0;
    std::uint32_t channels = 1;
    std::int32_t payloadType = -1;
    std::uint32_t sizeLength = 0;
    std::uint32_t indexLength = 0;
    std::uint32_t indexDeltaLength = 0;
    std::string config;
    std::string spropParameterSets;
    std::string spropVps;
    std::string spropSps;
    std::string spropPps;
};

struct MediaTrack {
    std::string media;
    std::int32_t port = 0;
    std::string transport;
    MediaFormat format;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string control;
    std::int32_t direction = 0;
    std::vector<std::string> connectionAddresses;
};

LANBASE_API extern const char RTPMAP_ATTRIBUTE[];
LANBASE_API extern const char FMTP_ATTRIBUTE[];
LANBASE_API extern const char CONTROL_ATTRIBUTE[];
LANBASE_API extern const char FRAMESIZE_ATTRIBUTE[];
LANBASE_API extern const char XDIMENSIONS_ATTRIBUTE[];
LANBASE_API extern const char RECVONLY_ATTRIBUTE[];
LANBASE_API extern const char SENDONLY_ATTRIBUTE[];
LANBASE_API extern const char SENDRECV_ATTRIBUTE[];
LANBASE_API extern const char MIME_TYPE_L8[];
LANBASE_API extern const char MIME_TYPE_L16[];
LANBASE_API extern const char MIME_TYPE_PCMU[];
LANBASE_API extern const char MIME_TYPE_PCMA[];
LANBASE_API extern const char MIME_TYPE_G723[];
LANBASE_API extern const char MIME_TYPE_G726_16[];
LANBASE_API extern const char MIME_TYPE_G726_24[];
LANBASE_API extern const char MIME_TYPE_G726_32[];
LANBASE_API extern const char MIME_TYPE_G726_40[];
LANBASE_API extern const char MIME_TYPE_AAL2_G726_16[];
LANBASE_API extern const char MIME_TYPE_AAC[];
LANBASE_API extern const char MIME_TYPE_MPA[];
LANBASE_API extern const char MIME_TYPE_JPEG[];
LANBASE_API extern const char MIME_TYPE_H264[];
LANBASE_API extern const char MIME_TYPE_MP4VES[];
LANBASE_API extern const char MIME_TYPE_MPV[];
LANBASE_API extern const char MIME_TYPE_MP2T[];
LANBASE_API extern const char MIME_TYPE_H265[];
LANBASE_API extern const char MIME_TYPE_JPEG2000[];
LANBASE_API extern const char MIME_TYPE_MPEG4_GENERIC[];

// Fills track from md's first format; true when a payload type was read and an
// encoding name is known.
LANBASE_API bool parseMediaTrackInfo(const MediaDescription& md, MediaTrack& track);
// One track per usable format of every media description; always true.
LANBASE_API bool getMediaTracksFromSDP(const SessionDescription& sd, std::vector<MediaTrack>& tracks);
// One track per media description (first format); false at the first unusable one.
LANBASE_API bool getMediaTracksFromMediaDescription(const std::vector<MediaDescription>& mds,
                                                    std::vector<MediaTrack>& tracks);
LANBASE_API bool parseRTPMap(const std::string& value, MediaFormat& format);
LANBASE_API bool parseFMTP(const std::string& value, MediaFormat& format);

} // namespace SDP
} // namespace Utility
} // namespace QRN8
