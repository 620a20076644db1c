// PTZ operations of the fake device, ver20 and the ver10 twin on the same world: nodes and configurations, and
// SetConfiguration, whose spaces later GetConfigurations answer; the head of each profile (moves, position,
// presets, auxiliary commands) and, ver20 only, its tours. Every move and change goes to the command log.
#include "onvif/tests/fakedevice/FakeDeviceImpl.h"
#include "onvif/tests/fakedevice/WorldRecords.h"

#include <algorithm>
#include <ctime>

namespace OnvifFake {

namespace {

// Operation names in the log and in "inject": ptz/<operation> for ver20, ptz10/<operation> for ver10.
std::string name(bool ver10, const char* operation) {
    // For example, "Stop" becomes "ptz10/Stop" for ver10 and "ptz/Stop" for ver20, so the twins
    // can be told apart although they run the same code.
    return std::string(ver10 ? "ptz10/" : "ptz/") + operation;
}

// Every item of the world's list, in world order.
template <typename Item, typename Out>
int answerAll(soap* s, bool ver10, const char* operation, std::vector<Item> World::*items, std::vector<Out*>& out) {
    // The service is "ptz" for both versions; just the operation name differs. The temporary
    // string lives until authorize returns, so passing its c_str is sound.
    if (int rc = authorize(s, "ptz", name(ver10, operation).c_str()))
        return rc;
    // The member pointer picks the list, and the item type picks the matching record overload.
    // Nodes and configurations share this loop in that way.
    for (const auto& i : deviceOf(s)->world.*items)
        out.push_back(record(s, i));
    return SOAP_OK;
}

// The item with the token; a missing one is ter:InvalidArgVal with the subcode.
template <typename Item, typename Out>
int answerOne(soap* s, bool ver10, const char* operation, std::vector<Item> World::*items, const std::string* token,
              const char* subcode, Out*& out) {
    if (int rc = authorize(s, "ptz", name(ver10, operation).c_str()))
        return rc;
    // A null token stands for an absent request and ends in the same fault as a token that is not
    // in the list.
    const Item* i = token ? find(deviceOf(s)->world.*items, *token) : nullptr;
    if (!i)
        return invalidArg(s, subcode, "No such PTZ item");
    out = record(s, *i);
    return SOAP_OK;
}

// A template because ver10 and ver20 have separate generated types that share their member names.
// The token's address is taken only when there is a request.
template <typename Request, typename Response> int node(soap* s, bool ver10, Request* q, Response& r) {
    return answerOne(s, ver10, "GetNode", &World::ptzNodes, q ? &q->NodeToken : nullptr, "ter:NoEntity", r.PTZNode);
}

// Differs from node in the list, the token member and the subcode; authorization and lookup are
// left to answerOne.
template <typename Request, typename Response> int configuration(soap* s, bool ver10, Request* q, Response& r) {
    return answerOne(s, ver10, "GetConfiguration", &World::ptzConfigurations, q ? &q->PTZConfigurationToken : nullptr,
                     "ter:NoConfig", r.PTZConfiguration);
}

// The node stays the device's; name and default spaces are the client's.
template <typename Request> int setConfiguration(soap* s, bool ver10, Request* q) {
    if (int rc = authorize(s, "ptz", name(ver10, "SetConfiguration").c_str()))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    const tt__PTZConfiguration* in = q ? q->PTZConfiguration : nullptr;
    // Null for an absent request, an absent configuration or an unknown token, which share one
    // fault.
    const PtzConfiguration* current = in ? find(d->world.ptzConfigurations, in->token) : nullptr;
    if (!current)
        return invalidArg(s, "ter:NoConfig", "No such PTZ configuration");
    // Tested before anything is written. A configuration of node "n1" sent back with node "n2" is
    // refused whole, its other settings included.
    if (in->NodeToken != current->nodeToken)
        return invalidArg(s, "ter:ConfigModify", "The node of a PTZ configuration cannot change");
    PtzConfiguration c = *current;
    // Works on a copy of the stored configuration, so fields that fromRecord does not take over
    // stay the device's.
    fromRecord(*in, c);
    // The copy must still carry the token found above, because the find result is dereferenced
    // without a test.
    d->change([&](World& w) { *find(w.ptzConfigurations, c.token) = c; });
    return SOAP_OK;
}

// The head belongs to the video source of the profile's video source configuration.
std::string headKey(const World& w, const std::string& profile) {
    // Follows two references: profile "p1" names configuration "v1", which names source "s1", and
    // "s1" is the key. Profiles on the same source therefore move one and the same head. A break
    // in the chain gives an empty key.
    const Profile* p = find(w.profiles, profile);
    const VideoSourceConfiguration* c = p ? find(w.videoSourceConfigurations, p->videoSourceConfiguration) : nullptr;
    return c ? c->sourceToken : std::string();
}

// Uses find, not the index operator, so asking about a profile without a head does not create one.
// The pointer leads into the world itself.
PtzState* headOf(soap* s, const std::string& profile) {
    World& w = deviceOf(s)->world;
    const auto found = w.ptz.find(headKey(w, profile));
    return found == w.ptz.end() ? nullptr : &found->second;
}

// One fault for several cases: no request, an unknown profile, a profile without a video source
// configuration, or a source that has no head.
int noProfile(soap* s) {
    return invalidArg(s, "ter:NoProfile", "No PTZ head for this profile");
}

// Authorizes the call and finds the profile's head; rc is the answer when the result is null.
template <typename Request>
PtzState* begin(soap* s, bool ver10, const char* operation, Request* q, int& rc, Command& c) {
    // Authorization comes first, so a refused call never gets as far as the lookup. On success rc
    // is left at zero.
    rc = authorize(s, "ptz", name(ver10, operation).c_str());
    if (rc)
        return nullptr;
    PtzState* head = q ? headOf(s, q->ProfileToken) : nullptr;
    if (!head) {
        rc = noProfile(s);
        return nullptr;
    }
    // The command is filled here but not logged. The caller records it once its own checks have
    // passed, and the reading operations drop it.
    c.operation = name(ver10, operation);
    c.token = q->ProfileToken;
    return head;
}

// Writes a key only for what the client sent, so the log tells a missing part from a zero. A zoom
// vector of 0 without a space gives "zoom" 0, with no pan, tilt or space entries.
void values(Command& c, const tt__Vector2D* panTilt, const tt__Vector1D* zoom) {
    if (panTilt) {
        c.numbers["pan"] = panTilt->x;
        c.numbers["tilt"] = panTilt->y;
        if (panTilt->space)
            c.texts["panTiltSpace"] = *panTilt->space;
    }
    if (zoom) {
        c.numbers["zoom"] = zoom->x;
        if (zoom->space)
            c.texts["zoomSpace"] = *zoom->space;
    }
}

template <typename Request> int continuousMove(soap* s, bool ver10, Request* q) {
    int rc = SOAP_OK;
    Command c;
    if (!begin(s, ver10, "ContinuousMove", q, rc, c))
        return rc;
    // The velocity goes to the log and the stored position does not move, so GetStatus answers the
    // same values before and after. A request without a velocity is logged with no numbers.
    if (q->Velocity)
        values(c, q->Velocity->PanTilt, q->Velocity->Zoom);
    recordCommand(s, std::move(c));
    return SOAP_OK;
}

template <typename Request> int relativeMove(soap* s, bool ver10, Request* q) {
    int rc = SOAP_OK;
    Command c;
    if (!begin(s, ver10, "RelativeMove", q, rc, c))
        return rc;
    // The translation is logged, not added to the head's position.
    if (q->Translation)
        values(c, q->Translation->PanTilt, q->Translation->Zoom);
    // A mark that a speed was sent; its values are not kept.
    if (q->Speed)
        c.texts["speed"] = "present";
    recordCommand(s, std::move(c));
    return SOAP_OK;
}

// The head goes where the request says, in the request's spaces.
template <typename Request> int absoluteMove(soap* s, bool ver10, Request* q) {
    int rc = SOAP_OK;
    Command c;
    if (!begin(s, ver10, "AbsoluteMove", q, rc, c))
        return rc;
    // Leaves before the change and before the log, so a request without a position has no trace in
    // either.
    if (!q->Position)
        return invalidArg(s, "ter:InvalidPosition", "No position");
    values(c, q->Position->PanTilt, q->Position->Zoom);
    // The vector's copy is shallow: its pan/tilt and zoom pointers still lead into the request,
    // which outlives this change.
    const std::string profile = q->ProfileToken;
    const tt__PTZVector position = *q->Position;
    deviceOf(s)->change([&](World& w) {
        // The index operator would create a missing head, but begin has already found one under
        // this key.
        PtzState& h = w.ptz[headKey(w, profile)];
        // A part that is absent keeps its old value, and a part without a space keeps the old
        // space. From pan 0.1, tilt 0.2 and zoom 0.5, a request with just zoom 0.8 leaves pan and
        // tilt alone.
        if (position.PanTilt) {
            h.pan = position.PanTilt->x;
            h.tilt = position.PanTilt->y;
            if (position.PanTilt->space)
                h.panTiltSpace = *position.PanTilt->space;
        }
        if (position.Zoom) {
            h.zoom = position.Zoom->x;
            if (position.Zoom->space)
                h.zoomSpace = *position.Zoom->space;
        }
    });
    recordCommand(s, std::move(c));
    return SOAP_OK;
}

template <typename Request> int stopMove(soap* s, bool ver10, Request* q) {
    int rc = SOAP_OK;
    Command c;
    if (!begin(s, ver10, "Stop", q, rc, c))
        return rc;
    // Three answers, because leaving out an optional flag is not the same as sending false: null
    // gives "absent".
    auto flag = [](const bool* b) { return b ? (*b ? "true" : "false") : "absent"; };
    c.texts["panTiltStop"] = flag(q->PanTilt);
    c.texts["zoomStop"] = flag(q->Zoom);
    recordCommand(s, std::move(c));
    return SOAP_OK;
}

template <typename Request> int status(soap* s, bool ver10, Request* q, tt__PTZStatus*& out) {
    int rc = SOAP_OK;
    Command c;
    // The command is needed to call begin and is then dropped, so status requests are not recorded
    // as commands.
    const PtzState* h = begin(s, ver10, "GetStatus", q, rc, c);
    if (!h)
        return rc;
    out = soap_new_tt__PTZStatus(s);
    // The host's current time, in whole seconds.
    out->UtcTime.tv_sec = time(nullptr);
    out->UtcTime.tv_usec = 0;
    // Three levels of reporting: without this flag the Position element is absent; with it,
    // pan/tilt and zoom each depend on their own flag. With the first flag set and the other two
    // off, the client gets a Position that is empty.
    if (!h->reportsPosition)
        return SOAP_OK;
    out->Position = soap_new_tt__PTZVector(s);
    if (h->reportsPanTilt) {
        out->Position->PanTilt = soap_new_tt__Vector2D(s);
        out->Position->PanTilt->x = h->pan;
        out->Position->PanTilt->y = h->tilt;
        out->Position->PanTilt->space = text(s, h->panTiltSpace);
    }
    if (h->reportsZoom) {
        out->Position->Zoom = soap_new_tt__Vector1D(s);
        out->Position->Zoom->x = h->zoom;
        out->Position->Zoom->space = text(s, h->zoomSpace);
    }
    return SOAP_OK;
}

template <typename Request> int presets(soap* s, bool ver10, Request* q, std::vector<tt__PTZPreset*>& out) {
    int rc = SOAP_OK;
    Command c;
    const PtzState* h = begin(s, ver10, "GetPresets", q, rc, c);
    if (!h)
        return rc;
    // An empty name or token is left out of the record instead of being sent as an empty string.
    // The stored position of the preset is not part of the answer.
    for (const PtzPreset& p : h->presets) {
        auto* r = soap_new_tt__PTZPreset(s);
        if (!p.name.empty())
            r->Name = text(s, p.name);
        if (!p.token.empty())
            r->token = text(s, p.token);
        out.push_back(r);
    }
    return SOAP_OK;
}

// A new token when none is sent; an unknown one is ter:NoToken. The preset keeps the head's position.
template <typename Request> int setPreset(soap* s, bool ver10, Request* q, std::string& token) {
    int rc = SOAP_OK;
    Command c;
    const PtzState* h = begin(s, ver10, "SetPreset", q, rc, c);
    if (!h)
        return rc;
    const std::string profile = q->ProfileToken;
    std::string chosen = q->PresetToken ? *q->PresetToken : std::string();
    // A token sent as an empty string passes this test and counts as none, so a new preset is made
    // for it.
    if (!chosen.empty() && !find(h->presets, chosen))
        return invalidArg(s, "ter:NoToken", "No such preset");
    const std::string presetName = q->PresetName ? *q->PresetName : std::string();
    // The chosen token is captured by reference, so one made in here reaches the log and the
    // answer below.
    deviceOf(s)->change([&](World& w) {
        PtzState& head = w.ptz[headKey(w, profile)];
        if (chosen.empty()) {
            // The counter belongs to the head and is shared with the tours: after "preset_1", a
            // new tour becomes "tour_2". It only goes up, so the token of a removed preset is not
            // given out again.
            chosen = "preset_" + std::to_string(++head.created);
            head.presets.push_back(PtzPreset{chosen, presetName});
        }
        // Looked up after the push, since growing the list may move its elements. It succeeds for
        // a new preset and for one checked above.
        PtzPreset& p = *find(head.presets, chosen);
        // Storing over an existing preset without a name keeps the old name, while the position is
        // overwritten in either case.
        if (q->PresetName)
            p.name = presetName;
        p.pan = head.pan;
        p.tilt = head.tilt;
        p.zoom = head.zoom;
    });
    c.texts["preset"] = chosen;
    if (q->PresetName)
        c.texts["name"] = presetName;
    // Tells whether the element was there at all: "true" also for an empty token that led to a new
    // preset.
    c.texts["tokenSent"] = q->PresetToken ? "true" : "false";
    recordCommand(s, std::move(c));
    token = chosen;
    return SOAP_OK;
}

template <typename Request> int removePreset(soap* s, bool ver10, Request* q) {
    int rc = SOAP_OK;
    Command c;
    const PtzState* h = begin(s, ver10, "RemovePreset", q, rc, c);
    if (!h)
        return rc;
    // Makes the erase below valid: without a match find_if would return end(), which erase must
    // not be given.
    if (!find(h->presets, q->PresetToken))
        return invalidArg(s, "ter:NoToken", "No such preset");
    const std::string profile = q->ProfileToken, token = q->PresetToken;
    deviceOf(s)->change([&](World& w) {
        auto& list = w.ptz[headKey(w, profile)].presets;
        // Removes the first preset with the token.
        list.erase(std::find_if(list.begin(), list.end(), [&](const PtzPreset& p) { return p.token == token; }));
    });
    c.texts["preset"] = token;
    recordCommand(s, std::move(c));
    return SOAP_OK;
}

template <typename Request> int gotoPreset(soap* s, bool ver10, Request* q) {
    int rc = SOAP_OK;
    Command c;
    const PtzState* h = begin(s, ver10, "GotoPreset", q, rc, c);
    if (!h)
        return rc;
    const PtzPreset* p = find(h->presets, q->PresetToken);
    if (!p)
        return invalidArg(s, "ter:NoToken", "No such preset");
    const std::string profile = q->ProfileToken;
    // Copied before the change, because the found pointer leads into the list that the change has
    // access to, and the token is needed again for the log.
    const PtzPreset target = *p;
    deviceOf(s)->change([&](World& w) {
        PtzState& head = w.ptz[headKey(w, profile)];
        // Moves the three values and leaves the head's spaces as they were.
        head.pan = target.pan;
        head.tilt = target.tilt;
        head.zoom = target.zoom;
    });
    c.texts["preset"] = target.token;
    if (q->Speed)
        c.texts["speed"] = "present";
    recordCommand(s, std::move(c));
    return SOAP_OK;
}

template <typename Request> int auxiliary(soap* s, bool ver10, Request* q, std::string& answer) {
    int rc = SOAP_OK;
    Command c;
    if (!begin(s, ver10, "SendAuxiliaryCommand", q, rc, c))
        return rc;
    // Logged word for word and answered with a fixed text; the head's state is not touched.
    c.texts["aux"] = q->AuxiliaryData;
    recordCommand(s, std::move(c));
    answer = "OK";
    return SOAP_OK;
}

// State follows the running flag alone: Touring or Idle. AutoStart is always false, and the
// starting condition is sent without values.
tt__PresetTour* tourRecord(soap* s, const PtzTour& t) {
    auto* r = soap_new_tt__PresetTour(s);
    r->token = text(s, t.token);
    r->AutoStart = false;
    r->Status = soap_new_tt__PTZPresetTourStatus(s);
    r->Status->State = t.running ? tt__PTZPresetTourState__Touring : tt__PTZPresetTourState__Idle;
    r->StartingCondition = soap_new_tt__PTZPresetTourStartingCondition(s);
    // A spot in the world is just a preset token, so speed and stay time are not sent back. The
    // order of the spots is kept.
    for (const std::string& spot : t.spots) {
        auto* sp = soap_new_tt__PTZPresetTourSpot(s);
        sp->PresetDetail = soap_new_tt__PTZPresetTourPresetDetail(s);
        sp->PresetDetail->PresetToken = text(s, spot);
        r->TourSpot.push_back(sp);
    }
    return r;
}

// The comma goes in front of each item once there is text: "a", "b" and "c" give "a,b,c", and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& i : items)
        all += (all.empty() ? "" : ",") + i;
    return all;
}

} // namespace

} // namespace OnvifFake

using namespace OnvifFake;

// These entry points tie a generated name to a shared template; the flag is false for the ver20
// names (tptz2) and true for the ver10 names (tptz). A mixed-up flag would change nothing but the
// operation name, and so the log.
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__ContinuousMove(struct soap* s, _tptz2__ContinuousMove* q,
                                                  _tptz2__ContinuousMoveResponse&) {
    return continuousMove(s, false, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__ContinuousMove(struct soap* s, _tptz__ContinuousMove* q,
                                                 _tptz__ContinuousMoveResponse&) {
    return continuousMove(s, true, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__RelativeMove(struct soap* s, _tptz2__RelativeMove* q,
                                                _tptz2__RelativeMoveResponse&) {
    return relativeMove(s, false, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__RelativeMove(struct soap* s, _tptz__RelativeMove* q, _tptz__RelativeMoveResponse&) {
    return relativeMove(s, true, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__AbsoluteMove(struct soap* s, _tptz2__AbsoluteMove* q,
                                                _tptz2__AbsoluteMoveResponse&) {
    return absoluteMove(s, false, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__AbsoluteMove(struct soap* s, _tptz__AbsoluteMove* q, _tptz__AbsoluteMoveResponse&) {
    return absoluteMove(s, true, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__Stop(struct soap* s, _tptz2__Stop* q, _tptz2__StopResponse&) {
    return stopMove(s, false, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__Stop(struct soap* s, _tptz__Stop* q, _tptz__StopResponse&) {
    return stopMove(s, true, q);
}
// The response member is passed by reference and stays unset when the call ends in a fault.
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetStatus(struct soap* s, _tptz2__GetStatus* q, _tptz2__GetStatusResponse& r) {
    return status(s, false, q, r.PTZStatus);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetStatus(struct soap* s, _tptz__GetStatus* q, _tptz__GetStatusResponse& r) {
    return status(s, true, q, r.PTZStatus);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetPresets(struct soap* s, _tptz2__GetPresets* q, _tptz2__GetPresetsResponse& r) {
    return presets(s, false, q, r.Preset);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetPresets(struct soap* s, _tptz__GetPresets* q, _tptz__GetPresetsResponse& r) {
    return presets(s, true, q, r.Preset);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__SetPreset(struct soap* s, _tptz2__SetPreset* q, _tptz2__SetPresetResponse& r) {
    return setPreset(s, false, q, r.PresetToken);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__SetPreset(struct soap* s, _tptz__SetPreset* q, _tptz__SetPresetResponse& r) {
    return setPreset(s, true, q, r.PresetToken);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__RemovePreset(struct soap* s, _tptz2__RemovePreset* q,
                                                _tptz2__RemovePresetResponse&) {
    return removePreset(s, false, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__RemovePreset(struct soap* s, _tptz__RemovePreset* q, _tptz__RemovePresetResponse&) {
    return removePreset(s, true, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GotoPreset(struct soap* s, _tptz2__GotoPreset* q, _tptz2__GotoPresetResponse&) {
    return gotoPreset(s, false, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GotoPreset(struct soap* s, _tptz__GotoPreset* q, _tptz__GotoPresetResponse&) {
    return gotoPreset(s, true, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__SendAuxiliaryCommand(struct soap* s, _tptz2__SendAuxiliaryCommand* q,
                                                        _tptz2__SendAuxiliaryCommandResponse& r) {
    return auxiliary(s, false, q, r.AuxiliaryResponse);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__SendAuxiliaryCommand(struct soap* s, _tptz__SendAuxiliaryCommand* q,
                                                       _tptz__SendAuxiliaryCommandResponse& r) {
    return auxiliary(s, true, q, r.AuxiliaryResponse);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetPresetTours(struct soap* s, _tptz2__GetPresetTours* q,
                                                  _tptz2__GetPresetToursResponse& r) {
    int rc = SOAP_OK;
    Command c;
    // The tours exist in ver20 alone, so they call begin directly with false and need no shared
    // template.
    const PtzState* h = begin(s, false, "GetPresetTours", q, rc, c);
    if (!h)
        return rc;
    for (const PtzTour& t : h->tours)
        r.PresetTour.push_back(tourRecord(s, t));
    return SOAP_OK;
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__CreatePresetTour(struct soap* s, _tptz2__CreatePresetTour* q,
                                                    _tptz2__CreatePresetTourResponse& r) {
    int rc = SOAP_OK;
    Command c;
    if (!begin(s, false, "CreatePresetTour", q, rc, c))
        return rc;
    const std::string profile = q->ProfileToken;
    std::string token;
    // The token is made inside the change, where the head's counter is raised, and handed out by
    // reference.
    deviceOf(s)->change([&](World& w) {
        PtzState& head = w.ptz[headKey(w, profile)];
        token = "tour_" + std::to_string(++head.created);
        // A new tour starts with no spots and not running; ModifyPresetTour and OperatePresetTour
        // fill in the rest.
        head.tours.push_back(PtzTour{token, {}, false});
    });
    // One assignment serves both the log and the answer, so the client gets the very token that
    // was logged.
    c.texts["tour"] = r.PresetTourToken = token;
    recordCommand(s, std::move(c));
    return SOAP_OK;
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__ModifyPresetTour(struct soap* s, _tptz2__ModifyPresetTour* q,
                                                    _tptz2__ModifyPresetTourResponse&) {
    int rc = SOAP_OK;
    Command c;
    const PtzState* h = begin(s, false, "ModifyPresetTour", q, rc, c);
    if (!h)
        return rc;
    // A tour without a token names the tour of the empty token; one without its part keeps no spots.
    const std::string token = q->PresetTour && q->PresetTour->token ? *q->PresetTour->token : std::string();
    // Proves the tour exists on this head, since the change below dereferences the find result.
    if (!find(h->tours, token))
        return invalidArg(s, "ter:NoToken", "No such preset tour");
    std::vector<std::string> spots;
    if (q->PresetTour)
        for (const tt__PTZPresetTourSpot* spot : q->PresetTour->TourSpot) {
            // Leaves while the spots are still in a local list, so one bad spot among good ones
            // leaves the stored tour as it was.
            if (!spot || !spot->PresetDetail || !spot->PresetDetail->PresetToken)
                return invalidArg(s, "ter:InvalidPresetTour", "A spot without a preset");
            // One mark for the whole tour, however many spots carry a timing. The values
            // themselves are not stored.
            if (spot->Speed || spot->StayTime)
                c.texts["spotTiming"] = "present";
            spots.push_back(*spot->PresetDetail->PresetToken);
        }
    const std::string profile = q->ProfileToken;
    // Replaces the whole list of spots and does not append to it. The running flag is left alone,
    // so a tour can be changed while it runs.
    deviceOf(s)->change([&](World& w) { find(w.ptz[headKey(w, profile)].tours, token)->spots = spots; });
    c.texts["tour"] = token;
    c.texts["spots"] = joined(spots);
    recordCommand(s, std::move(c));
    return SOAP_OK;
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__OperatePresetTour(struct soap* s, _tptz2__OperatePresetTour* q,
                                                     _tptz2__OperatePresetTourResponse&) {
    int rc = SOAP_OK;
    Command c;
    const PtzState* h = begin(s, false, "OperatePresetTour", q, rc, c);
    if (!h)
        return rc;
    if (!find(h->tours, q->PresetTourToken))
        return invalidArg(s, "ter:NoToken", "No such preset tour");
    const std::string profile = q->ProfileToken, token = q->PresetTourToken;
    // Start sets the flag and any other operation clears it. A Pause is thus stored as not
    // running, while the log keeps the exact operation name.
    const bool start = q->Operation == tt__PTZPresetTourOperation__Start;
    deviceOf(s)->change([&](World& w) { find(w.ptz[headKey(w, profile)].tours, token)->running = start; });
    c.texts["tour"] = token;
    c.texts["operation"] = soap_tt__PTZPresetTourOperation2s(s, q->Operation);
    recordCommand(s, std::move(c));
    return SOAP_OK;
}

// The request has no fields that matter here, so it is left unnamed, and an absent one is no
// fault.
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetNodes(struct soap* s, _tptz2__GetNodes*, _tptz2__GetNodesResponse& r) {
    return answerAll(s, false, "GetNodes", &World::ptzNodes, r.PTZNode);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetNodes(struct soap* s, _tptz__GetNodes*, _tptz__GetNodesResponse& r) {
    return answerAll(s, true, "GetNodes", &World::ptzNodes, r.PTZNode);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetNode(struct soap* s, _tptz2__GetNode* q, _tptz2__GetNodeResponse& r) {
    return node(s, false, q, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetNode(struct soap* s, _tptz__GetNode* q, _tptz__GetNodeResponse& r) {
    return node(s, true, q, r);
}
// Answers what SetConfiguration last stored, whichever version the client used for the set, as
// both work on one world.
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetConfigurations(struct soap* s, _tptz2__GetConfigurations*,
                                                     _tptz2__GetConfigurationsResponse& r) {
    return answerAll(s, false, "GetConfigurations", &World::ptzConfigurations, r.PTZConfiguration);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetConfigurations(struct soap* s, _tptz__GetConfigurations*,
                                                    _tptz__GetConfigurationsResponse& r) {
    return answerAll(s, true, "GetConfigurations", &World::ptzConfigurations, r.PTZConfiguration);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetConfiguration(struct soap* s, _tptz2__GetConfiguration* q,
                                                    _tptz2__GetConfigurationResponse& r) {
    return configuration(s, false, q, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetConfiguration(struct soap* s, _tptz__GetConfiguration* q,
                                                   _tptz__GetConfigurationResponse& r) {
    return configuration(s, true, q, r);
}
// The response is empty in both versions, so only the request goes on to the template.
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__SetConfiguration(struct soap* s, _tptz2__SetConfiguration* q,
                                                    _tptz2__SetConfigurationResponse&) {
    return setConfiguration(s, false, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__SetConfiguration(struct soap* s, _tptz__SetConfiguration* q,
                                                   _tptz__SetConfigurationResponse&) {
    return setConfiguration(s, true, q);
}
