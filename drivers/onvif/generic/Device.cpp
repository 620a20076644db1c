/*
 * Builds the table that maps a video source index and a stream index to a media profile, from
 * either Media2 or Media 1.0 answers, and looks records up in it. Each initialize method gathers
 * addresses, profiles and source tokens into a build struct inside mediaProfiles_.rebuild, then
 * passes the tokens one by one to a step that adds that source's records and advances the source
 * counter. On the Media 1.0 path requestStreamingCount first decides how many streams a source
 * gets. A build that ends with an empty table is an error.
 */
#include "onvif/generic/Device.h"

#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

// Only transport failures and refused credentials fail the call; another fault reads as an answer without counts.
bool failedForReal(::soap* context, int result) {
    if (result == SOAP_OK)
        return false;
    // Asked before the result codes, because refused credentials can also arrive as a SOAP fault,
    // whose code is not in the list below.
    if (isNotAuthorizedFault(context))
        return true;
    // gSOAP hands back an HTTP status as the result itself, hence the range: 404 fails the call,
    // while an ordinary SOAP fault does not.
    return result == SOAP_EOF || result == SOAP_TCP_ERROR || result == SOAP_HTTP_ERROR || result == SOAP_NO_DATA ||
           result == SOAP_HTTP_METHOD || (result >= 100 && result <= 599);
}

// Optional elements arrive as pointers; an absent one counts as 0.
int countOrZero(const int* count) {
    return count ? *count : 0;
}

} // namespace

// Without inUse the result is the guaranteed total. With it, configurations in use can raise the
// number, and a result of 0 or 1 is replaced by the number of all configurations listed. A total
// of 2 with three in use gives 3; a total of 1 with one in use and four listed gives 4.
int requestStreamingCount(MediaBinding& binding, const std::string& configurationToken,
                          GuaranteedEncoderInstances& counts, std::vector<tt__VideoEncoderConfiguration*>* inUse,
                          bool interleave) {
    _trt__GetGuaranteedNumberOfVideoEncoderInstances request;
    request.ConfigurationToken = configurationToken;
    _trt__GetGuaranteedNumberOfVideoEncoderInstancesResponse response;
    const int result = binding.GetGuaranteedNumberOfVideoEncoderInstances(&request, response);
    if (failedForReal(binding.soap(), result))
        throwSoapError(binding.soap(), "Can't get streaming count");
    // A call that failed midway may have filled part of the response; the reset makes all counts
    // read as zero.
    if (result != SOAP_OK)
        response = _trt__GetGuaranteedNumberOfVideoEncoderInstancesResponse();
    counts.jpeg = countOrZero(response.JPEG);
    counts.mpeg4 = countOrZero(response.MPEG4);
    counts.h264 = countOrZero(response.H264);
    counts.total = result == SOAP_OK ? response.TotalNumber : 0;
    int streams = counts.total;
    if (!inUse)
        return streams;
    _trt__GetVideoEncoderConfigurations query;
    // Allocated in the binding's context because inUse hands out pointers into this answer: they
    // hold only as long as the context keeps its data.
    auto* all = soap_new__trt__GetVideoEncoderConfigurationsResponse(binding.soap());
    const int listed = binding.GetVideoEncoderConfigurations(&query, *all);
    if (failedForReal(binding.soap(), listed))
        throwSoapError(binding.soap(), "Can't get video encoder configurations");
    inUse->clear();
    for (tt__VideoEncoderConfiguration* configuration : all->Configurations)
        if (configuration && configuration->UseCount != 0)
            inUse->push_back(configuration);
    if (static_cast<int>(inUse->size()) > counts.total) {
        streams = static_cast<int>(inUse->size());
        if (interleave)
            interleaveEncoderConfigurations(*inUse, counts);
    }
    if (streams <= 1)
        streams = static_cast<int>(all->Configurations.size());
    return streams;
}

namespace Generic {

// Working state of one Media2 build, passed by reference so that the pass for one source sees what
// earlier passes claimed.
struct Device::Media2Build {
    Table table;
    Media2Binding* binding = nullptr;
    std::vector<ns2__MediaProfile*> profiles;
    std::vector<tt__VideoSourceConfiguration*> configurations;
    ServiceAddresses addresses;
    // Source index of the records being added, the first half of their table key.
    int counter = 0;
    // Profiles without video source configuration that a source took: later sources skip them.
    std::set<std::string> taken;
};

struct Device::Media10Build {
    Table table;
    MediaBinding* binding = nullptr;
    std::vector<tt__Profile*> profiles;
    std::vector<tt__VideoSource*> sources;
    std::vector<tt__VideoSourceConfiguration*> configurations;
    ServiceAddresses addresses;
    QRN8::asio::ConnectionInfoPtr connection;
    int counter = 0;
};

Device::Device(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* deviceType, const char* model,
               const char* firmware, const QRN8::GDRV::DriverInfo* driver, QRN8::ILogger* logger)
    : CommonDevice(handler, deviceType, model, firmware, driver, logger) {}

Device::~Device() {
    // Nothing queued may run on members already gone.
    stopDeviceThread();
}

// The shared pointer keeps this table alive until the record has been copied out, even if another
// one becomes current meanwhile.
MediaProfile Device::getMediaProfile(int videoSource, int stream) const {
    const std::shared_ptr<const Table> table = mediaProfiles_.current();
    const auto found = table->find({videoSource, stream});
    if (found == table->end())
        throwError(ERR_IMPOSSIBLE_REQUEST, "Video streaming index is out of range");
    return found->second;
}

void Device::initializeMedia2Profiles(const QRN8::asio::ConnectionInfoPtr& connection) {
    Media2Build build;
    mediaProfiles_.rebuild(build.table, [&] {
        build.addresses = serviceAddresses();
        Media2Binding& binding = connectMedia2Binding(connection);
        build.binding = &binding;
        build.profiles = requestMedia2Profiles(binding);
        std::vector<std::string> tokens;
        // Source tokens come from the first place that yields any: the DeviceIO service, then the
        // Media 1.0 service, then the first video source configuration.
        if (!build.addresses.deviceIO.address.empty()) {
            DeviceIOBinding io(build.addresses.deviceIO.address, connection, soapLogger(), &digestSession());
            tokens = requestDeviceIOVideoSources(io);
        }
        if (tokens.empty() && !build.addresses.media.address.empty()) {
            for (const tt__VideoSource* source : requestVideoSources(connectMediaBinding(connection)))
                if (source)
                    tokens.push_back(source->token);
        }
        // Answers stay in the context until the binding goes, so the profiles above outlive this call.
        ns2__GetConfiguration query;
        auto* answer = soap_new__ns2__GetVideoSourceConfigurationsResponse(binding.soap());
        // A failure is tolerated here: the list stays empty, assignMedia2Profiles then adds
        // nothing, and the empty table raises the error at the end.
        if (binding.GetVideoSourceConfigurations(&query, *answer) == SOAP_OK)
            build.configurations = answer->Configurations;
        if (tokens.empty() && !build.configurations.empty() && build.configurations.front()) {
            QRN8_LOG_WARNING(moduleLogger())
                << "OnvifUtil: Can't get the number of VideoSources, 1 VideoSource will be used: "
                << build.configurations.front()->SourceToken;
            tokens.push_back(build.configurations.front()->SourceToken);
        }
        // Token order fixes the source index: for tokens A and B, A's records get keys (0, n) and
        // B's (1, n).
        for (const std::string& token : tokens)
            assignMedia2Profiles(build, token);
        if (build.table.empty())
            throwError(ERR_IMPOSSIBLE_REQUEST, "Can't create any profile.");
    });
}

// Numbers streams in profile order. A profile bound to the chosen configuration is taken as it is,
// one without a video source is bound to it first, and one bound elsewhere is skipped. For the
// first source with configuration V1 and profiles P1 (V1), P2 (none) and P3 (V2), P1 becomes (0,
// 0) and P2 (0, 1).
void Device::assignMedia2Profiles(Media2Build& build, const std::string& token) {
    const tt__VideoSourceConfiguration* chosen =
        findByToken(build.configurations, &tt__VideoSourceConfiguration::SourceToken, token);
    if (!chosen && build.configurations.empty()) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil: Unable to find configuration for the video source:" << token;
        return;
    }
    if (!chosen)
        chosen = build.configurations.front();
    int stream = 0;
    for (const ns2__MediaProfile* profile : build.profiles) {
        if (!profile)
            continue;
        const ns2__ConfigurationSet* set = profile->Configurations;
        if (!set || !set->VideoSource) {
            // The profiles were read before anything was added, so a profile bound in an earlier
            // pass still looks unbound here; only this set tells.
            if (build.taken.count(profile->token))
                continue;
            try {
                addMedia2ConfigurationToProfile(*build.binding, profile->token, CONFIGURATION_VIDEO_SOURCE,
                                                chosen->token);
            } catch (const boost::system::system_error&) {
                QRN8_LOG_ERROR(logger()) << " Can't add VideoSource configuration in profile. Profile: "
                                         << profile->Name << " will be skipped!";
                // The stream number has not moved, so numbering stays without gaps, and the
                // profile is not marked as taken, so a later source may still try it.
                continue;
            }
            build.taken.insert(profile->token);
            // Filled by hand, since the profile as read still lacks the video source just added.
            MediaProfile record;
            record.profileToken = profile->token;
            record.videoSourceToken = chosen->SourceToken;
            record.videoSourceConfigurationToken = chosen->token;
            build.table.emplace(std::make_pair(build.counter, stream++), record);
            continue;
        }
        if (set->VideoSource->token != chosen->token)
            continue;
        const MediaProfile record = media2ProfileRecord(*profile);
        // Only the source's stream 0 is given PTZ, and only if the device names a PTZ service. A
        // failure is logged and the record is added all the same.
        if (!set->PTZ && stream == 0 && !build.addresses.ptz.address.empty()) {
            try {
                addMedia2ConfigurationToProfile(*build.binding, profile->token, CONFIGURATION_PTZ, std::string());
            } catch (const boost::system::system_error&) {
                QRN8_LOG_ERROR(logger()) << " Can't add PTZ configuration in profile. Profile: " << profile->Name;
            }
        }
        build.table.emplace(std::make_pair(build.counter, stream++), record);
    }
    ++build.counter;
}

void Device::initializeMediaProfiles(const QRN8::asio::ConnectionInfoPtr& connection) {
    Media10Build build;
    mediaProfiles_.rebuild(build.table, [&] {
        build.addresses = serviceAddresses();
        build.connection = connection;
        MediaBinding& binding = connectMediaBinding(connection);
        build.binding = &binding;
        build.profiles = requestMediaProfiles(binding);
        build.sources = requestVideoSources(binding);
        _trt__GetVideoSourceConfigurations query;
        auto* answer = soap_new__trt__GetVideoSourceConfigurationsResponse(binding.soap());
        // Without configurations buildMediaProfiles returns at once for each token, so a failure
        // here surfaces as the empty table below.
        if (binding.GetVideoSourceConfigurations(&query, *answer) == SOAP_OK)
            build.configurations = answer->Configurations;
        std::vector<std::string> tokens;
        for (const tt__VideoSource* source : build.sources)
            if (source)
                tokens.push_back(source->token);
        if (tokens.empty() && !build.configurations.empty() && build.configurations.front())
            tokens.push_back(build.configurations.front()->SourceToken);
        for (const std::string& token : tokens)
            buildMediaProfiles(build, token);
        if (build.table.empty())
            throwError(ERR_IMPOSSIBLE_REQUEST, "Can't create any profile.");
    });
}

// Settles the number of streams, then picks a profile token for each: a fixed profile where one
// fits, else the candidate at the same position, else none, which makes createProfile generate a
// name.
void Device::buildMediaProfiles(Media10Build& build, const std::string& token) {
    if (build.configurations.empty())
        return;
    const tt__VideoSourceConfiguration* chosen =
        findByToken(build.configurations, &tt__VideoSourceConfiguration::SourceToken, token);
    if (!chosen)
        chosen = build.configurations.front();
    GuaranteedEncoderInstances counts;
    std::vector<tt__VideoEncoderConfiguration*> inUse;
    // Configurations in use are asked for only when the device listed exactly one source;
    // otherwise inUse stays empty and profiles are matched by position alone.
    const int streams = requestStreamingCount(*build.binding, chosen->token, counts,
                                              build.sources.size() == 1 ? &inUse : nullptr, isGeneric2());
    setGuaranteedEncoderInstances(counts);
    std::vector<tt__Profile*> candidates;
    // Matched by source token rather than by the chosen configuration, which may be a fallback
    // belonging to another source.
    for (tt__Profile* profile : build.profiles)
        if (profile && profile->VideoSourceConfiguration && profile->VideoSourceConfiguration->SourceToken == token)
            candidates.push_back(profile);
    const auto fixed = [](const tt__Profile* profile) { return profile->fixed && *profile->fixed; };
    bool anyFixed = false;
    for (const tt__Profile* candidate : candidates)
        anyFixed = anyFixed || fixed(candidate);
    for (int stream = 0; stream < streams; ++stream) {
        std::string chosenToken;
        bool decided = false;
        const std::size_t at = static_cast<std::size_t>(stream);
        // While configurations in use last, a fixed profile must carry the very encoder
        // configuration at this index; beyond them, the candidate at the same position is enough
        // if it is fixed.
        if (at < inUse.size()) {
            for (const tt__Profile* candidate : candidates)
                if (fixed(candidate) && candidate->VideoSourceConfiguration && candidate->VideoEncoderConfiguration &&
                    inUse[at] && candidate->VideoEncoderConfiguration->token == inUse[at]->token) {
                    chosenToken = candidate->token;
                    decided = true;
                    break;
                }
        } else if (at < candidates.size() && fixed(candidates[at])) {
            chosenToken = candidates[at]->token;
            decided = true;
        }
        if (!decided) {
            // One fixed candidate rules out picking others by position. With A (fixed, encoder
            // E1), B (not fixed) and E1, E2 in use, stream 0 gets A and stream 1 gets an empty
            // token instead of B.
            if (at >= candidates.size() || anyFixed)
                chosenToken.clear();
            else
                chosenToken = candidates[at]->token;
        }
        try {
            // The key takes the loop's stream number, so a failed creation leaves a gap: if stream
            // 1 of three fails, the table holds (0, 0) and (0, 2), and getMediaProfile rejects (0,
            // 1).
            build.table.emplace(
                std::make_pair(build.counter, stream),
                createProfile(build, chosenToken.empty() ? build.profiles : candidates, stream, chosenToken));
        } catch (const boost::system::system_error&) {
            // Logged where it arose; the stream stays out of the table.
        }
    }
    // Advances even if no stream could be created, which keeps later sources at their position in
    // the token list.
    ++build.counter;
}

MediaProfile Device::createProfile(Media10Build& build, const std::vector<tt__Profile*>& profiles, int stream,
                                   const std::string& token) {
    // A generated name depends only on the two indices, so it repeats from build to build while
    // the source order holds: the first stream of the second source is "profile1s0".
    const std::string name =
        token.empty() ? "profile" + std::to_string(build.counter) + "s" + std::to_string(stream) : token;
    const ProfileInitializer initializer = stream == 0 ? ProfileInitializer(initializeMainStreamProfile)
                                                       : ProfileInitializer(initializeSecondaryStreamProfile);
    return Spec2x::createMediaProfile(*build.binding, profiles, build.sources, build.addresses,
                                      static_cast<unsigned int>(build.counter), build.connection, initializer, name);
}

} // namespace Generic
} // namespace OnvifUtil
