#include "EventRaising.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "LoggerHelper.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

namespace {

const unsigned int PHASE_BEGIN = 1;
const unsigned int PHASE_END = 2;
const unsigned int PHASE_MOMENTARY = 3;

const char* const EVENT_UUID = "EventUuid";
const char* const EVENT_SUB_NAME = "EventSubName";
const char* const DETECTORS_GROUP = "DetectorsGroup";

} // namespace

std::string makeUuid() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("random source failed: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

namespace Detector {

namespace {

struct SetVisitor : boost::static_visitor<long> {
    Analytics::IEventArgsAdjuster* adjuster;
    const char* name;

    long operator()(int value) const { return adjuster->SetValue(name, value); }
    long operator()(double value) const { return adjuster->SetValue(name, value); }
    long operator()(bool value) const { return adjuster->SetValue(name, value); }
    long operator()(const char* value) const { return adjuster->SetValue(name, value); }
    long operator()(const std::string& value) const { return adjuster->SetValue(name, value.c_str()); }
    long operator()(IRectangleEnumerator* value) const { return adjuster->SetRectangleArray(name, value); }
    long operator()(IMask* value) const { return adjuster->SetMask(name, value); }
    long operator()(IPolylineEnumerator* value) const { return adjuster->SetPolylineArray(name, value); }
    long operator()(MFF::IMultimediaBuffer* value) const { return adjuster->SetMultimediaBuffer(name, value); }
};

} // namespace

EventRaiser::EventRaiser(Analytics::IDetectorEventRaiser* raiser) : raiser_(raiser), adjuster_(nullptr) {
    if (raiser_ == nullptr)
        throw std::runtime_error("no raiser");
    adjuster_ = raiser_->GetEventArgsAdjuster();
    if (adjuster_ == nullptr) {
        raiser_->Cancel();
        throw std::runtime_error("corrupted raiser");
    }
}

EventRaiser::~EventRaiser() {
    if (finished_)
        return;
    if (commit_)
        raiser_->Commit();
    else
        raiser_->Cancel();
}

long EventRaiser::set(const std::string& name, const Value& value) {
    const std::string copy = name;
    SetVisitor visitor;
    visitor.adjuster = adjuster_;
    visitor.name = copy.c_str();
    return validate(boost::apply_visitor(visitor, value));
}

long EventRaiser::validate(long result) {
    if (result != 0)
        commit_ = false;
    return result;
}

void EventRaiser::finish() {
    finished_ = true;
}

EventFactory::EventFactory(Analytics::IDetector* sender, Analytics::IEventFactory* hostFactory, ILogger* logger)
    : sender_(sender), host_(hostFactory), logger_(logger) {
    if (host_ == nullptr)
        throw std::invalid_argument("EventFactory needs the host's event factory");
}

EventFactory::~EventFactory() = default;

std::string EventFactory::displayName(const Key& key) {
    return key.second.empty() ? key.first : key.first + "." + key.second;
}

Analytics::IDetectorEventRaiser* EventFactory::begin(const std::string& name, std::uint64_t time, unsigned int phase) {
    return host_ ? host_->BeginOccasionalEventRaising(sender_, name.c_str(), time, phase) : nullptr;
}

void EventFactory::setIdentity(EventRaiser& raiser, const std::string& uuid, const std::string& subName,
                               const std::string& group) {
    raiser.set(EVENT_UUID, uuid);
    if (!subName.empty())
        raiser.set(EVENT_SUB_NAME, subName);
    if (!group.empty())
        raiser.set(DETECTORS_GROUP, group);
}

std::string EventFactory::open(const Key& key) {
    std::string uuid = makeUuid();
    if (!open_.emplace(key, uuid).second)
        return std::string();
    return uuid;
}

std::string EventFactory::close(const Key& key) {
    auto found = open_.find(key);
    if (found == open_.end())
        return std::string();
    std::string uuid = found->second;
    open_.erase(found);
    return uuid;
}

EventRaiserPtr EventFactory::RaiseImmediateEvent(const std::string& name, std::uint64_t time,
                                                 const std::string& group) {
    try {
        QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, "QRN8::Utility::Detector::EventFactory::RaiseImmediateEvent")
            << "Raising Momentary event '" << name << "', time = " << timestampToString(time);
        auto raiser = boost::make_shared<EventRaiser>(begin(name, time, PHASE_MOMENTARY));
        if (!group.empty())
            raiser->set(DETECTORS_GROUP, group);
        return raiser;
    } catch (const std::runtime_error&) {
        return EventRaiserPtr();
    }
}

EventRaiserPtr EventFactory::RaisePeriodicalEvent(const std::string& name, std::uint64_t time,
                                                  const std::string& group) {
    try {
        auto raiser = boost::make_shared<EventRaiser>(
            host_ ? host_->BeginPeriodicalEventRaising(sender_, name.c_str(), time) : nullptr);
        if (!group.empty())
            raiser->set(DETECTORS_GROUP, group);
        return raiser;
    } catch (const std::runtime_error&) {
        return EventRaiserPtr();
    }
}

EventRaiserPtr EventFactory::RaiseTwoPhaseEvent(const std::string& name, bool isBegin, std::uint64_t time,
                                                const std::string& subName, const std::string& group) {
    const char* const function = "QRN8::Utility::Detector::EventFactory::RaiseTwoPhaseEvent";
    try {
        const Key key(name, subName);
        std::string uuid = isBegin ? open(key) : close(key);
        if (uuid.empty())
            return EventRaiserPtr();
        QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, function)
            << (isBegin ? "Begin" : "End") << " TwoPhaseEvent '" << displayName(key)
            << "', time = " << timestampToString(time) << ", uuid:" << uuid;
        auto raiser = boost::make_shared<EventRaiser>(begin(name, time, isBegin ? PHASE_BEGIN : PHASE_END));
        setIdentity(*raiser, uuid, subName, group);
        return raiser;
    } catch (const std::runtime_error&) {
        return EventRaiserPtr();
    }
}

void EventFactory::reset() {
    const char* const function = "QRN8::Utility::Detector::EventFactory::reset";
    const std::uint64_t now = timeStamp();
    for (auto entry = open_.begin(); entry != open_.end() && host_;) {
        QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, function)
            << "End TwoPhaseEvent '" << displayName(entry->first) << "', time = " << timestampToString(now)
            << ", uuid:" << entry->second << ", by reset calling";
        try {
            {
                auto raiser = boost::make_shared<EventRaiser>(begin(entry->first.first, now, PHASE_END));
                setIdentity(*raiser, entry->second, entry->first.second, std::string());
            } // committed here
            entry = open_.erase(entry);
        } catch (const std::runtime_error& error) {
            // A host may answer null; reset runs in Stop, so nothing leaves here: the end stays owed.
            QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, function)
                << "End TwoPhaseEvent '" << displayName(entry->first) << "' not raised: " << error.what();
            ++entry;
        }
    }
}

VexaEventRaiserWrapper::VexaEventRaiserWrapper(Analytics::IDetectorEventRaiser* raiser) : EventRaiser(raiser) {}

VexaEventRaiserWrapper::~VexaEventRaiserWrapper() {
    if (!finished_) {
        if (commit_)
            raiser_->Commit();
        else
            raiser_->Cancel();
        finish();
    }
    further_.clear();
}

void VexaEventRaiserWrapper::addEvent(EventRaiserPtr event) {
    if (event)
        further_.insert(event);
}

VexaEventFactory::VexaEventFactory(Analytics::IDetector* sender, Analytics::IEventFactory* hostFactory, ILogger* logger)
    : EventFactory(sender, hostFactory, logger) {}

VexaEventFactory::~VexaEventFactory() = default;

boost::shared_ptr<VexaEventRaiserWrapper> VexaEventFactory::RaiseTwoPhaseEvent(const std::string& name, bool isBegin,
                                                                               std::uint64_t time,
                                                                               const std::string& subName,
                                                                               const std::string& group) {
    const char* const function = "QRN8::Utility::Detector::VexaEventFactory::RaiseTwoPhaseEvent";
    ILogger* logger = getLogger();
    try {
        const Key key(name, subName);
        std::string uuid = isBegin ? open(key) : close(key);
        if (uuid.empty())
            return boost::shared_ptr<VexaEventRaiserWrapper>();
        QRN8_LOG_AS(logger, LOG_LEVEL_DEBUG, function)
            << (isBegin ? "[My] Begin" : "End") << " TwoPhaseEvent '" << displayName(key)
            << "', time = " << timestampToString(time) << ", uuid:" << uuid;
        auto wrapper = boost::make_shared<VexaEventRaiserWrapper>(begin(name, time, isBegin ? PHASE_BEGIN : PHASE_END));
        setIdentity(*wrapper, uuid, subName, group);
        if (isBegin)
            return wrapper;
        for (const auto& entry : openEvents()) {
            QRN8_LOG_AS(logger, LOG_LEVEL_DEBUG, function)
                << "Reset TwoPhaseEvent '" << entry.first.first << "', time = " << timestampToString(time)
                << ", uuid:" << entry.second;
            auto repeated = boost::make_shared<EventRaiser>(begin(entry.first.first, time, PHASE_BEGIN));
            setIdentity(*repeated, entry.second, entry.first.second, std::string());
            wrapper->addEvent(repeated);
        }
        return wrapper;
    } catch (const std::runtime_error&) {
        return boost::shared_ptr<VexaEventRaiserWrapper>();
    }
}

} // namespace Detector
} // namespace Utility
} // namespace QRN8
