// The brand camera as the tests build it from peers: the fake device's world, and the analytics CGI as lighttpd
// serves it (Digest under /cgi-bin/, "/cgi-bin/aiapp" serving or replacing the stored config.json of the peer's
// folder and logging each method and query to aiapp.log).
#pragma once

#include <sstream>
#include <string>

#include <json/json.h>

namespace NorvaneTest {

inline Json::Value parseJson(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    in >> value;
    return value;
}

// A world of the fake device with the services device and Media2 and one profile "main" streaming from streamUri.
inline std::string brandWorld(const std::string& streamUri, const std::string& user = "admin") {
    return R"({"auth": "digest", "users": [{"name": ")" + user + R"(", "password": "secret"}],
        "tokenReplayCheck": false, "services": ["device", "media2"],
        "videoSources": [{"token": "vs0"}],
        "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0"}],
        "videoEncoderConfigurations": [{"token": "vec0"}],
        "profiles": [{"token": "main", "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0",
                      "streamUri": ")" +
           streamUri + "\"}]}";
}

// Digest under /cgi-bin/; the CGI at /cgi-bin/aiapp runs through /bin/sh.
inline const char* const AIAPP_CONFIG = R"(
cgi.assign += ( "/aiapp" => "/bin/sh" )
$HTTP["url"] =~ "^/cgi-bin/" {
    auth.require = ( "" => ( "method" => "digest", "realm" => "cam", "require" => "valid-user" ) )
}
)";

// trickleBlanks: a read first writes that many blanks, 0.2 s apart, before the document, so the camera holds its
// answer that long. Every run that ended appends a line to aiapp.ended.
inline std::string aiappScript(const std::string& folder, int trickleBlanks = 0) {
    return "#!/bin/sh\n"
           "echo \"$REQUEST_METHOD $QUERY_STRING\" >> '" +
           folder +
           "/aiapp.log'\n"
           "if [ \"$REQUEST_METHOD\" = POST ]; then\n"
           "  head -c \"${CONTENT_LENGTH:-0}\" > '" +
           folder +
           "/config.json'\n"
           "  printf 'Status: 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\nok'\n"
           "else\n"
           "  printf 'Status: 200 OK\\r\\nContent-Type: application/json\\r\\n\\r\\n'\n"
           "  i=0; while [ $i -lt " +
           std::to_string(trickleBlanks) +
           " ]; do printf ' '; sleep 0.2; i=$((i + 1)); done\n"
           "  cat '" +
           folder +
           "/config.json'\n"
           "fi\n"
           "echo ended >> '" +
           folder + "/aiapp.ended'\n";
}

} // namespace NorvaneTest
