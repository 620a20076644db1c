// Events, metadata and analytics operations of the fake device: pull-point subscriptions (create, a PullMessages
// that waits for messages, renew, both unsubscribes), the metadata and video analytics configurations of media and
// Media2 profiles, and SetSynchronizationPoint.
#include "onvif/tests/fakedevice/FakeDeviceImpl.h"
#include "onvif/tests/fakedevice/WorldRecords.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace OnvifFake {

namespace {

const char* const kTt = "http://www.onvif.org/ver10/schema";
const char* const kReferenceNamespace = "urn:orlan:fakedevice";
// CreatePullPointSubscription appends the subscription's number to this prefix and subscriptionOf
// cuts the prefix off again, so both have to use the same constant.
const char* const kSubscriptionPath = "/onvif/subscription/";

timeval secondsFromNow(int seconds) {
    timeval t{};
    t.tv_sec = std::time(nullptr) + seconds;
    return t;
}

// gmtime_r fills the caller's own tm; pushEvent calls this before it takes the serve lock, so a
// buffer shared between threads would not do.
std::string utcNow() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// "PT<n>S", "PT<n>M", "PT<n>M<n>S" (and hours) in milliseconds; -1 when the text is not of that form.
long long durationMs(const std::string& text) {
    // The shortest text that can pass has four characters, such as PT5S.
    if (text.compare(0, 2, "PT") != 0 || text.size() < 4)
        return -1;
    // number gathers the digits since the last unit, and digits tells whether there were some.
    // PT1M30S reads 1, M adds 60000, then 30, S adds 30000, which gives 90000.
    long long total = 0, number = 0;
    bool digits = false;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
            digits = true;
            continue;
        }
        // A unit without digits before it, as in PT5MS, is refused. So is a fraction: the dot in
        // PT0.5S is no known unit.
        if (!digits)
            return -1;
        if (c == 'H')
            total += number * 3600000;
        else if (c == 'M')
            total += number * 60000;
        else if (c == 'S')
            total += number * 1000;
        else
            return -1;
        number = 0;
        digits = false;
    }
    // Digits left over mean that the last unit is missing, as in PT1M30.
    return digits ? -1 : total;
}

// The subscription the request's path names; null when there is none or it has ended.
Subscription* subscriptionOf(soap* s) {
    FakeDevice::Impl* d = deviceOf(s);
    const char* path = s->path;
    if (std::strncmp(path, kSubscriptionPath, std::strlen(kSubscriptionPath)) != 0)
        return nullptr;
    // atoi gives 0 for a tail that is no number, which matches nothing because the numbers start
    // at 1.
    const int number = std::atoi(path + std::strlen(kSubscriptionPath));
    // Ended subscriptions stay in the list, so the number is found first and the active flag
    // decides.
    for (auto& sub : d->subscriptions)
        if (sub.state.number == number)
            return sub.state.active ? &sub : nullptr;
    return nullptr;
}

// Whether the header carries each reference parameter of the subscription back, with its value.
void noteReferenceParameters(soap* s, const Subscription& sub) {
    const World& w = deviceOf(s)->world;
    // Starts as true, so a world without reference parameters is recorded as echoed. Without a
    // header the inner loop does not run and a named parameter counts as missing.
    bool all = true;
    for (const std::string& name : w.events.referenceParameters) {
        bool found = false;
        for (int i = 0; s->header && i < s->header->__sizeExtra; ++i) {
            const std::string extra = s->header->__extra[i] ? s->header->__extra[i] : "";
            // The header elements are compared as raw text: one of them has to hold the name and,
            // directly between its tags, the number. For subscription 3 a value of 13 does not
            // match.
            found = found || (extra.find(name) != std::string::npos &&
                              extra.find(">" + std::to_string(sub.state.number) + "<") != std::string::npos);
        }
        all = all && found;
    }
    connectionOf(s)->current.referenceParameters = all ? "echoed" : "missing";
}

int noSubscription(soap* s) {
    return invalidArg(s, "ter:InvalidArgVal", "No such subscription");
}

// Builds the notification in the request's context, which owns the memory. The topic is copied
// with soap_strdup, since PullMessages drops the queued message right after this call.
wsnt__NotificationMessageHolderType* notification(soap* s, const PendingMessage& m) {
    auto* holder = soap_new_wsnt__NotificationMessageHolderType(s);
    holder->wsnt__Topic = soap_new_wsnt__TopicExpressionType(s);
    holder->wsnt__Topic->Dialect = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
    holder->wsnt__Topic->__mixed = soap_strdup(s, m.topic.c_str());
    holder->Message = soap_new__wsnt__NotificationMessageHolderType_Message(s);
    soap_dom_element* message = soap_elt_new(s, kTt, "Message");
    soap_att_text(soap_att(message, nullptr, "UtcTime"), m.utcTime.c_str());
    // Without an operation the attribute is left out, so the client sees a missing attribute and
    // not an empty one.
    if (!m.operation.empty())
        soap_att_text(soap_att(message, nullptr, "PropertyOperation"), m.operation.c_str());
    const auto items = [&](const char* name, const SimpleItems& list) {
        if (list.empty())
            return;
        soap_dom_element* parent = soap_elt(message, kTt, name);
        for (const auto& item : list) {
            soap_dom_element* e = soap_elt_new(s, kTt, "SimpleItem");
            soap_att_text(soap_att(e, nullptr, "Name"), item.first.c_str());
            soap_att_text(soap_att(e, nullptr, "Value"), item.second.c_str());
            soap_add_elt(parent, e);
        }
    };
    items("Source", m.source);
    items("Key", m.key);
    items("Data", m.data);
    // push_back stores a copy of the element, so its attributes and items have to be in place
    // before this line.
    holder->Message->__any.push_back(*message);
    return holder;
}

} // namespace

} // namespace OnvifFake

using namespace OnvifFake;

SOAP_FMAC5 int SOAP_FMAC6 __tev__CreatePullPointSubscription(struct soap* s, _tev__CreatePullPointSubscription* q,
                                                             _tev__CreatePullPointSubscriptionResponse& r) {
    if (int rc = authorize(s, "events", "CreatePullPointSubscription"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    const World& w = d->world;
    // The termination time the client asks for is recorded but does not shape the answer, which
    // uses events.terminationSeconds.
    connectionOf(s)->current.detail = q && q->InitialTerminationTime ? *q->InitialTerminationTime : "";
    Subscription sub;
    // Entries are not removed when a subscription ends, so size plus one gives a number not used
    // before: after two subscriptions, ended or not, the next is 3.
    sub.state.number = static_cast<int>(d->subscriptions.size()) + 1;
    sub.state.path = kSubscriptionPath + std::to_string(sub.state.number);
    d->subscriptions.push_back(sub);
    std::string address = d->url(sub.state.path);
    if (!w.events.addressHost.empty()) {
        // Swaps the host and keeps scheme, port and path. In an http address the host starts at
        // index 4 + 3 = 7 and runs to the next colon.
        const std::size_t host = address.find("://") + 3;
        address.replace(host, address.find(':', host) - host, w.events.addressHost);
    }
    // The -1 asks gSOAP for a single object and not for an array.
    r.SubscriptionReference = soap_new_wsa5__EndpointReferenceType(s, -1);
    r.SubscriptionReference->Address = soap_strdup(s, address.c_str());
    if (!w.events.referenceParameters.empty()) {
        auto* parameters = soap_new_wsa5__ReferenceParametersType(s, -1);
        parameters->__size = static_cast<int>(w.events.referenceParameters.size());
        // The array and its strings come from the context's memory, so they last until the
        // response is written and need no delete.
        parameters->__any = static_cast<char**>(soap_malloc(s, sizeof(char*) * w.events.referenceParameters.size()));
        for (std::size_t i = 0; i < w.events.referenceParameters.size(); ++i) {
            const std::string& name = w.events.referenceParameters[i];
            // The element's text is the subscription's number, which noteReferenceParameters later
            // looks for in the headers of the client's requests.
            const std::string element = "<fk:" + name + " xmlns:fk=\"" + kReferenceNamespace + "\">" +
                                        std::to_string(sub.state.number) + "</fk:" + name + ">";
            parameters->__any[i] = soap_strdup(s, element.c_str());
        }
        r.SubscriptionReference->ReferenceParameters = parameters;
    }
    r.wsnt__CurrentTime = secondsFromNow(0);
    r.wsnt__TerminationTime = secondsFromNow(w.events.terminationSeconds);
    return SOAP_OK;
}

// Answers at once when messages wait, else when one comes, the subscription ends or the Timeout (capped by
// events.maxWaitMs) passes. The serve lock is let go while it waits.
SOAP_FMAC5 int SOAP_FMAC6 __tev__PullMessages(struct soap* s, _tev__PullMessages* q, _tev__PullMessagesResponse& r) {
    if (int rc = authorize(s, "events", "PullMessages"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    Subscription* sub = subscriptionOf(s);
    if (!sub)
        return noSubscription(s);
    noteReferenceParameters(s, *sub);
    // The number is kept because the wait lets go of the serve lock. Another connection may add a
    // subscription meanwhile, so the pointer is looked up again afterwards.
    const int number = sub->state.number;
    // Counted before the wait, so a test can see a pull that has not been answered yet.
    ++sub->state.pulls;
    long long wait = q ? durationMs(q->Timeout) : 0;
    // An unreadable timeout becomes 0, which answers at once. With maxWaitMs at 2000, PT1M is cut
    // from 60000 to 2000.
    wait = std::min<long long>(wait < 0 ? 0 : wait, d->world.events.maxWaitMs);
    // Finds ended subscriptions too, unlike subscriptionOf, because the wait has to notice that
    // the active flag went down. The callers use the result without a null test, which relies on
    // entries staying in the list.
    const auto find = [&]() -> Subscription* {
        for (auto& each : d->subscriptions)
            if (each.state.number == number)
                return &each;
        return nullptr;
    };
    sub->state.pulling = true;
    // Waits on the connection's own lock of serveMutex, so pushEvent and other requests can run
    // meanwhile. The condition is tested with the lock held and once before the first wait, which
    // is why queued messages go out without delay.
    d->eventsChanged.wait_for(*connectionOf(s)->serving, std::chrono::milliseconds(wait), [&] {
        Subscription* now = find();
        return d->stopping || !now->state.active || !now->messages.empty();
    });
    sub = find();
    sub->state.pulling = false;
    // A missing or non-positive limit counts as 1. With five messages queued and a limit of 2, the
    // two oldest go out and three stay for the next pull.
    const int limit = q && q->MessageLimit > 0 ? q->MessageLimit : 1;
    // A timeout, or a subscription that ended during the wait, gives a normal response without
    // messages and not a fault.
    for (int i = 0; i < limit && sub->state.active && !sub->messages.empty(); ++i) {
        r.wsnt__NotificationMessage.push_back(notification(s, sub->messages.front()));
        sub->messages.pop_front();
    }
    r.CurrentTime = secondsFromNow(0);
    r.TerminationTime = secondsFromNow(d->world.events.pullTerminationSeconds);
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tev__Renew(struct soap* s, _wsnt__Renew* q, _wsnt__RenewResponse& r) {
    if (int rc = authorize(s, "events", "Renew"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    // Holds the renew back while holdRenews is on, with no time limit of its own; a stop of the
    // device also ends the wait. The subscription is looked up afterwards, since it may have ended
    // meanwhile.
    d->eventsChanged.wait(*connectionOf(s)->serving, [d] { return d->stopping || !d->renewsHeld; });
    Subscription* sub = subscriptionOf(s);
    if (!sub)
        return noSubscription(s);
    noteReferenceParameters(s, *sub);
    ++sub->state.renews;
    connectionOf(s)->current.detail = q ? q->TerminationTime : "";
    // A termination time that durationMs cannot read, such as an absolute date, gives 60 seconds.
    // PT1M30S gives 90000 / 1000 = 90. The time is answered but not stored with the subscription.
    const long long ms = q ? durationMs(q->TerminationTime) : -1;
    r.wsnt__TerminationTime = secondsFromNow(ms < 0 ? 60 : static_cast<int>(ms / 1000));
    return SOAP_OK;
}

namespace {

int unsubscribe(soap* s) {
    if (int rc = authorize(s, "events", "Unsubscribe"))
        return rc;
    Subscription* sub = subscriptionOf(s);
    if (!sub)
        return noSubscription(s);
    noteReferenceParameters(s, *sub);
    // The entry stays in the list with its counters, so subscriptions() still reports it. A second
    // unsubscribe finds no active subscription and gets the fault.
    sub->state.active = false;
    sub->messages.clear();
    // Wakes a PullMessages that waits on this subscription, which then answers without messages.
    deviceOf(s)->eventsChanged.notify_all();
    return SOAP_OK;
}

} // namespace

// Both unsubscribe operations go by the name Unsubscribe in the log, so an answer injected for
// that name applies to either.
SOAP_FMAC5 int SOAP_FMAC6 __tev__Unsubscribe(struct soap* s, _wsnt__Unsubscribe*, _wsnt__UnsubscribeResponse&) {
    return unsubscribe(s);
}

SOAP_FMAC5 int SOAP_FMAC6 __tev__Unsubscribe_(struct soap* s, _wsnt__Unsubscribe*, _wsnt__UnsubscribeResponse&) {
    return unsubscribe(s);
}

// Media (ver10) -------------------------------------------------------------------------------------------------

SOAP_FMAC5 int SOAP_FMAC6
__trt__GetCompatibleVideoAnalyticsConfigurations(struct soap* s, _trt__GetCompatibleVideoAnalyticsConfigurations* q,
                                                 _trt__GetCompatibleVideoAnalyticsConfigurationsResponse& r) {
    if (int rc = authorize(s, "media", "GetCompatibleVideoAnalyticsConfigurations"))
        return rc;
    const World& w = deviceOf(s)->world;
    if (!q || !find(w.profiles, q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    // The profile has to exist but does not filter the list, which is returned whole.
    for (const auto& c : w.analyticsConfigurations)
        r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__AddVideoAnalyticsConfiguration(struct soap* s, _trt__AddVideoAnalyticsConfiguration* q,
                                                                _trt__AddVideoAnalyticsConfigurationResponse&) {
    if (int rc = authorize(s, "media", "AddVideoAnalyticsConfiguration"))
        return rc;
    if (!q)
        return invalidArg(s, "ter:InvalidArgs", "No request");
    // The member pointers pick the profile's slot and the world's list; AddMetadataConfiguration
    // calls the same helper with its own pair.
    return attach(s, q->ProfileToken, &Profile::videoAnalyticsConfiguration, &World::analyticsConfigurations,
                  q->ConfigurationToken);
}

SOAP_FMAC5 int SOAP_FMAC6
__trt__GetCompatibleMetadataConfigurations(struct soap* s, _trt__GetCompatibleMetadataConfigurations* q,
                                           _trt__GetCompatibleMetadataConfigurationsResponse& r) {
    if (int rc = authorize(s, "media", "GetCompatibleMetadataConfigurations"))
        return rc;
    const World& w = deviceOf(s)->world;
    if (!q || !find(w.profiles, q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    for (const auto& c : w.metadataConfigurations)
        r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__AddMetadataConfiguration(struct soap* s, _trt__AddMetadataConfiguration* q,
                                                          _trt__AddMetadataConfigurationResponse&) {
    if (int rc = authorize(s, "media", "AddMetadataConfiguration"))
        return rc;
    if (!q)
        return invalidArg(s, "ter:InvalidArgs", "No request");
    return attach(s, q->ProfileToken, &Profile::metadataConfiguration, &World::metadataConfigurations,
                  q->ConfigurationToken);
}

namespace {

int storeMetadataConfiguration(soap* s, const tt__MetadataConfiguration* in) {
    FakeDevice::Impl* d = deviceOf(s);
    // The token is tested before the change, because the lambda dereferences what find returns.
    if (!in || !find(d->world.metadataConfigurations, in->token))
        return invalidArg(s, "ter:NoConfig", "No such configuration");
    d->change([&](World& w) { fromRecord(*in, *find(w.metadataConfigurations, in->token)); });
    return SOAP_OK;
}

} // namespace

SOAP_FMAC5 int SOAP_FMAC6 __trt__SetMetadataConfiguration(struct soap* s, _trt__SetMetadataConfiguration* q,
                                                          _trt__SetMetadataConfigurationResponse&) {
    if (int rc = authorize(s, "media", "SetMetadataConfiguration"))
        return rc;
    // Recorded before the configuration's token is checked, so a refused request shows the value
    // too. The Media2 operation leaves this field alone.
    if (q)
        connectionOf(s)->current.forcePersistence = q->ForcePersistence ? "true" : "false";
    return storeMetadataConfiguration(s, q ? q->Configuration : nullptr);
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__SetSynchronizationPoint(struct soap* s, _trt__SetSynchronizationPoint* q,
                                                         _trt__SetSynchronizationPointResponse&) {
    if (int rc = authorize(s, "media", "SetSynchronizationPoint"))
        return rc;
    // Checks the profile and does nothing more: no message is queued for the subscriptions.
    if (!q || !find(deviceOf(s)->world.profiles, q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    return SOAP_OK;
}

// Media2 --------------------------------------------------------------------------------------------------------

SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetAnalyticsConfigurations(struct soap* s, ns2__GetConfiguration*,
                                                            _ns2__GetAnalyticsConfigurationsResponse& r) {
    // The media2/ prefix keeps the operation apart from one of the same name in ver10 media, both
    // in the log and in the injected answers. The request's parameter is not read, so the list is
    // complete.
    if (int rc = authorize(s, "media2", "media2/GetAnalyticsConfigurations"))
        return rc;
    for (const auto& c : deviceOf(s)->world.analyticsConfigurations)
        r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetMetadataConfigurations(struct soap* s, ns2__GetConfiguration*,
                                                           _ns2__GetMetadataConfigurationsResponse& r) {
    if (int rc = authorize(s, "media2", "media2/GetMetadataConfigurations"))
        return rc;
    for (const auto& c : deviceOf(s)->world.metadataConfigurations)
        r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__SetMetadataConfiguration(struct soap* s, _ns2__SetMetadataConfiguration* q,
                                                          ns2__SetConfigurationResponse&) {
    if (int rc = authorize(s, "media2", "media2/SetMetadataConfiguration"))
        return rc;
    // A null request ends in the ter:NoConfig fault of the shared helper.
    return storeMetadataConfiguration(s, q ? q->Configuration : nullptr);
}

namespace OnvifFake {

void FakeDevice::pushEvent(const std::string& topic, const SimpleItems& source, const SimpleItems& key,
                           const SimpleItems& data, const std::string& operation) {
    // Stamped and built once, before the lock, so the active subscriptions get copies with the
    // same time.
    PendingMessage message{topic, operation, utcNow(), source, key, data};
    std::lock_guard<std::mutex> lock(impl_->serveMutex);
    // A subscription created after this call does not see the message, because it is kept nowhere
    // but in these queues.
    for (auto& sub : impl_->subscriptions)
        if (sub.state.active)
            sub.messages.push_back(message);
    // Held renews wait on this condition variable too; they wake, test their own condition and go
    // on waiting.
    impl_->eventsChanged.notify_all();
}

void FakeDevice::holdRenews(bool held) {
    std::lock_guard<std::mutex> lock(impl_->serveMutex);
    // Set under the serve lock, since a waiting Renew reads the flag with that lock held.
    impl_->renewsHeld = held;
    impl_->eventsChanged.notify_all();
}

std::vector<SubscriptionState> FakeDevice::subscriptions() const {
    std::lock_guard<std::mutex> lock(impl_->serveMutex);
    std::vector<SubscriptionState> states;
    for (const auto& sub : impl_->subscriptions) {
        states.push_back(sub.state);
        // waiting is filled in on the copy from the queue's length, so it describes the moment of
        // the call.
        states.back().waiting = sub.messages.size();
    }
    return states;
}

} // namespace OnvifFake
