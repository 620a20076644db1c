// What the camera sends, turned into what the host understands: state topics into momentary and two-phase
// detector events, object frames and the two vendor object-list forms into "TargetList" events.
#include "onvif/VideoAnalytics/VideoAnalytics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include <boost/lexical_cast.hpp>

#include "LoggerHelper.h"
#include "TimeStamp.h"
#include "onvif/BaseEventSource.h"
#include "onvif/gSoap/SoapWrapper.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

const char* const PARSE = "OnvifUtil::VideoAnalytics::parseEvent";
const char* const ANALYTICS = "OnvifUtil::VideoAnalytics::parseAnalytics";

// The state item names of the topics the parser knows, searched by exact topic.
const std::vector<std::pair<std::string, std::string>>& topicItemNames() {
    // The second string lists the accepted item names. It is searched as plain text, so the bar in
    // "IsMotion|State" only keeps two names apart and is not a pattern.
    static const std::vector<std::pair<std::string, std::string>> table{
        {"tns1:AudioSource/tnsidis:AudioDetection", "detected"},
        {"tns1:AudioSource/Audio/DetectedSound", "Detected"},
        {"tns1:RuleEngine/CellMotionDetector/Motion", "IsMotion|State"},
        {"tns1:VideoSource/MotionDetection", ""},
        {"tns1:VideoAnalytics/tnsidis:MotionDetection", "detected"},
        {"tns1:RuleEngine/TamperDetector/Tamper", "IsTamper"},
    };
    return table;
}

// ASCII only, whatever the process locale.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool startsWith(const std::string& text, const char* prefix) {
    // A text shorter than the prefix compares unequal, so no length check is needed.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool finite(const QRN8::RectangleF& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Edges in ONVIF coordinates (-1..1, y up) to the host's rectangle (0..1, origin top left); a value that is not
// a finite number gives the empty rectangle.
QRN8::RectangleF fromEdges(double left, double top, double right, double bottom) {
    // For example left -0.5, top 0.8, right 0, bottom 0.4 gives x 0.25, y 0.1, width 0.25 and
    // height 0.2. Halving maps the span of 2 to 1, and y is turned over because the host counts
    // downwards.
    QRN8::RectangleF r;
    r.x = (left + 1) * 0.5;
    r.y = (1 - top) * 0.5;
    r.width = (right - left) * 0.5;
    r.height = (top - bottom) * 0.5;
    return finite(r) ? r : QRN8::RectangleF();
}

// "(L,T,R,B)": an optional "(", real numbers separated by ",", an optional ")", no blanks; the rest is ignored.
// Exactly four numbers give the rectangle, anything else the empty one. Not clamped.
QRN8::RectangleF parseBoundingBox(const std::string& value) {
    const char* at = value.data();
    const char* const end = at + value.size();
    if (at != end && *at == '(')
        ++at;
    // The numbers are moved to 0..1 as they are read. "(-0.5,0.8,0,0.4)" is stored as 0.25, 0.9,
    // 0.5, 0.7 and gives x 0.25, y 0.1, width 0.25, height 0.2, the same as fromEdges for these
    // edges.
    std::vector<double> numbers;
    while (at != end) {
        const char* start = at;
        // from_chars does not take a leading plus, so one is stepped over here. A second sign
        // after it is left in place, and the read then fails.
        if (*start == '+' && start + 1 != end && start[1] != '-' && start[1] != '+')
            ++start;
        double number = 0;
        const auto read = std::from_chars(start, end, number, std::chars_format::general);
        // A failed read ends the list but keeps what was read: after four good numbers the
        // rectangle still stands, with fewer it is empty.
        if (read.ec != std::errc() || read.ptr == start)
            break;
        numbers.push_back((number + 1) / 2);
        at = read.ptr;
        if (at == end || *at != ',')
            break;
        ++at;
    }
    if (numbers.size() != 4)
        return QRN8::RectangleF();
    QRN8::RectangleF r;
    r.x = numbers[0];
    r.y = 1 - numbers[1];
    r.width = numbers[2] - numbers[0];
    r.height = numbers[1] - numbers[3];
    // from_chars also reads "inf" and "nan" as numbers, so four successful reads do not yet prove
    // a usable rectangle.
    return finite(r) ? r : QRN8::RectangleF();
}

// A decimal int: an optional sign and digits only, within the int range.
bool readObjectId(const std::string& text, unsigned int& id, std::string& error) {
    try {
        // The text must fit a signed int before it becomes unsigned: "-1" is accepted and gives
        // 4294967295, while "2147483648", "12a" and an empty text throw and are reported through
        // error.
        id = static_cast<unsigned int>(boost::lexical_cast<int>(text));
        return true;
    } catch (const boost::bad_lexical_cast& e) {
        error = e.what();
        return false;
    }
}

const _tt__ItemList_SimpleItem* findItem(const tt__ItemList* list, const char* name) {
    // A missing list counts as one without the item. Names are compared with their case, and the
    // first match wins.
    if (!list)
        return nullptr;
    for (const _tt__ItemList_SimpleItem* item : list->SimpleItem)
        if (item && item->Name == name)
            return item;
    return nullptr;
}

} // namespace

void VideoAnalytics::processAnalytics(const tt__VideoAnalyticsStream* stream, SoapWrapper& wrapper) {
    if (!stream) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::VideoAnalytics::processAnalytics")
            << "Unexpected error in "
            << "OnvifUtil"
            << ": null pointer to analytics passed";
        return;
    }
    // Each frame is handled by itself and can raise its own target list event, with the frame's
    // own time.
    for (const tt__Frame* frame : stream->Frame) {
        AnalyticsElement element;
        element.frame = frame;
        parseAnalytics(element, wrapper);
    }
    // The content of an extension is not looked at; each one only leads to a log line in
    // parseAnalytics.
    for (std::size_t i = 0; i < stream->Extension.size(); ++i) {
        AnalyticsElement element;
        element.extension = true;
        parseAnalytics(element, wrapper);
    }
}

// Turns one frame into targets: each usable object gets its box mapped to the host's coordinates
// and is added to targetsList under its id, then the list is raised once for the whole frame. A
// bad object is skipped without losing the others.
void VideoAnalytics::parseAnalytics(const AnalyticsElement& element, SoapWrapper&) {
    if (element.extension) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, ANALYTICS) << "OnvifUtil"
                                                                << " Unsupported analytics extention was dropped";
        return;
    }
    const tt__Frame* frame = element.frame;
    if (!targetsList || !frame)
        return;
    for (const tt__Object* object : frame->Object) {
        if (!object)
            continue;
        QRN8::Utility::Detector::TargetAdjuster target;
        // An object without a shape is still added, with the area a new target starts with. Only a
        // shape that lacks its box drops the object.
        if (object->Appearance && object->Appearance->Shape) {
            const tt__Rectangle* box = object->Appearance->Shape->BoundingBox;
            if (!box) {
                QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, ANALYTICS) << " Invalid BoundingBox. Object was dropped";
                continue;
            }
            float left = box->left, top = box->top, right = box->right, bottom = box->bottom;
            // Scale has to come before translate, or the offset would be scaled too. With a scale
            // of 0.00625 and a translate of -1, a left edge of 160 becomes 1 and then 0, the
            // middle of the picture, which fromEdges turns into 0.5. Either part may be missing.
            if (const tt__Transformation* transformation = frame->Transformation) {
                if (const tt__Vector* scale = transformation->Scale) {
                    left *= scale->x;
                    right *= scale->x;
                    top *= scale->y;
                    bottom *= scale->y;
                }
                if (const tt__Vector* translate = transformation->Translate) {
                    left += translate->x;
                    right += translate->x;
                    top += translate->y;
                    bottom += translate->y;
                }
            }
            target.setArea(fromEdges(left, top, right, bottom), true);
        }
        if (!object->ObjectId) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, ANALYTICS) << " Invalid ObjectId. Object was dropped";
            continue;
        }
        unsigned int id = 0;
        std::string error;
        // The id goes through text so that it passes the same int check as ids that arrive as
        // strings.
        if (!readObjectId(std::to_string(*object->ObjectId), id, error)) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, ANALYTICS) << "OnvifUtil"
                                                                    << " Could not cast object Id: " << error;
            continue;
        }
        targetsList->addTarget(id, target);
    }
    const std::uint64_t time = QRN8::Utility::timeStamp(frame->UtcTime);
    // Reached even when the frame gave no usable object; the enumerator then decides whether there
    // is anything to raise.
    if (QRN8::Analytics::ITargetEnumerator* targets = targetsList->createEnumerator(time))
        raiseTargetList(targets, time);
}

void VideoAnalytics::parseEvent(const wsnt__NotificationMessageHolderType& message, SoapWrapper& wrapper) {
    // The topic picks the way a message is read, so a message without one cannot be handled.
    const std::string topic = topicOf(message);
    if (topic.empty()) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE) << "OnvifUtil"
                                                            << ": Event message without topic was skipped";
        return;
    }
    if (const _tt__Message* body = messageOf(message)) {
        reportMessageByTopic(topic, *body, wrapper);
        return;
    }
    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE) << [&] {
        std::ostringstream payload;
        if (message.Message)
            for (const soap_dom_element& element : message.Message->__any)
                payload << element;
        return "OnvifUtil: Dropped message with unknown payload from metadata stream. Message topic: " + topic +
               " payload : " + payload.str();
    }();
}

void VideoAnalytics::reportMessageByTopic(const std::string& topic, const _tt__Message& message, SoapWrapper& wrapper) {
    // The filter wants the exact topic, case included, among the detector's events, which is
    // stricter than the name match in reportEventWithTTMessagePayload. As it comes first, it also
    // holds back the object lists.
    if (filterEvent && detectorEvents.count(topic) == 0)
        return;
    // The object-list topics are tested before the general prefixes. One of them under a prefix
    // such as "tns1:RuleEngine" would otherwise be reported as a plain state event.
    if (topic.find("tnsx:ObjectMotion") != std::string::npos) {
        reportMagicBoxObjectList(topic, message);
        return;
    }
    if (topic.find(":CameraApplicationPlatform/AnalyticVideoTracker") != std::string::npos ||
        topic.find(":CameraApplicationPlatform/TelvornSoftTracker") != std::string::npos) {
        reportAxisObjectList(topic, message, wrapper);
        return;
    }
    std::string names;
    const auto& table = topicItemNames();
    // The exact table goes before the prefixes: "tns1:RuleEngine/TamperDetector/Tamper" also
    // starts with "tns1:RuleEngine" and would then look for "State" instead of "IsTamper".
    const auto row = std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.first == topic; });
    if (topic == "tns1:VideoSource/MotionAlarm") {
        names = "State";
    } else if (row != table.end()) {
        names = row->second;
    } else if (startsWith(topic, "tns1:VideoSource") || startsWith(topic, "tns1:VideoAnalytics") ||
               startsWith(topic, "tns1:RuleEngine") || startsWith(topic, "tns1:AudioAnalytics")) {
        names = "State";
    } else {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE)
            << "OnvifUtil"
            << ": Dropped needless message from metadata stream. Message topic: " << topic;
        return;
    }
    reportEventWithTTMessagePayload(topic, message, wrapper, names);
}

// Raises one event for the message. The topic is mapped to a name the detector knows, one data
// item supplies the phase, and the remaining items travel as event fields. A message without data
// items raises nothing.
void VideoAnalytics::reportEventWithTTMessagePayload(const std::string& topic, const _tt__Message& message,
                                                     SoapWrapper& wrapper, const std::string& itemNames) {
    if (!message.Data || message.Data->SimpleItem.empty()) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE)
            << "OnvifUtil"
            << ": Dropped tt::Message with unknown payload from metadata stream. Message topic: " << topic;
        return;
    }
    std::string name = topic;
    const std::string lowerTopic = lowerAscii(topic);
    // The shorter of key and topic must occur in the longer, ignoring case. A key
    // "tns1:RuleEngine/CellMotionDetector" thus takes the topic
    // "tns1:RuleEngine/CellMotionDetector/Motion", and the event is raised under the key. The
    // first match in the container's order wins; without one the topic itself is the name.
    for (const auto& entry : detectorEvents) {
        // An empty id would match every topic.
        if (entry.first.empty())
            continue;
        const std::string key = lowerAscii(entry.first);
        const bool match = key.size() >= lowerTopic.size() ? key.find(lowerTopic) != std::string::npos
                                                           : lowerTopic.find(key) != std::string::npos;
        if (match) {
            name = entry.first;
            break;
        }
    }
    signalLostReported = false;

    const std::vector<_tt__ItemList_SimpleItem*>& data = message.Data->SimpleItem;
    const _tt__ItemList_SimpleItem* state = nullptr;
    for (const _tt__ItemList_SimpleItem* item : data)
        if (item && itemNames.find(item->Name) != std::string::npos) {
            state = item;
            break;
        }
    // Without a known state item the first data item is tried. The list is not empty here, but its
    // first entry may be null, hence the test below.
    const _tt__ItemList_SimpleItem* phaseItem = state ? state : data.front();
    const std::uint64_t time = QRN8::Utility::timeStamp(message.UtcTime);
    QRN8::Utility::Detector::EventRaiserPtr raiser;
    bool active = false;
    if (phaseItem && !phaseItem->Value.empty() &&
        parseXsdBoolean(wrapper.soap(), lowerAscii(phaseItem->Value), active) == SOAP_OK)
        raiser = factory().RaiseTwoPhaseEvent(name, active, time, "", "");
    else
        raiser = factory().RaiseImmediateEvent(name, time, "");
    if (!raiser)
        return;
    for (const _tt__ItemList_SimpleItem* item : data)
        if (item && item != state)
            raiser->set(item->Name, item->Value);
    if (message.Key)
        for (const _tt__ItemList_SimpleItem* item : message.Key->SimpleItem)
            if (item)
                raiser->set(item->Name, item->Value);
}

// Each message describes one object, so targetsListManual is kept up to date message by message:
// Deleted removes the object, every other operation adds it. It is separate from targetsList,
// which is fed with whole frames.
void VideoAnalytics::reportMagicBoxObjectList(const std::string& topic, const _tt__Message& message) {
    if (!targetsListManual)
        return;
    const std::string dropped = "OnvifUtil: Dropped tt::Message ";
    const std::string suffix = " from metadata stream. Message topic: " + topic;
    // All three parts are needed: Key holds the object's id, Data its box, and PropertyOperation
    // tells removal from update. They are tested here because they are dereferenced below.
    if (!message.Data || message.Data->SimpleItem.empty() || !message.Key || message.Key->SimpleItem.empty() ||
        !message.PropertyOperation) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE)
            << dropped << "without PropertyOperation, Key or Data" << suffix;
        return;
    }
    const _tt__ItemList_SimpleItem* idItem = findItem(message.Key, "ObjectId");
    if (!idItem) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE) << dropped << "without ObjectId" << suffix;
        return;
    }
    unsigned int id = 0;
    std::string error;
    if (!readObjectId(idItem->Value, id, error)) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE)
            << dropped << "with non-integer ObjectId" << suffix << ". ObjectId = " << idItem->Value;
        return;
    }
    const _tt__ItemList_SimpleItem* box = findItem(message.Data, "BoundingBox");
    // Needed for Deleted too, since the target is handed to removeTarget as well. A box that is
    // present but malformed does not drop the message; it gives the empty rectangle.
    if (!box) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE) << dropped << "without BoundingBox" << suffix;
        return;
    }
    QRN8::Utility::Detector::TargetAdjuster target;
    target.setArea(parseBoundingBox(box->Value), false);
    if (*message.PropertyOperation == tt__PropertyOperation__Deleted)
        targetsListManual->removeTarget(id, target);
    else
        targetsListManual->addTarget(id, target);
    const std::uint64_t time = QRN8::Utility::timeStamp(message.UtcTime);
    // Null means there is nothing to raise for this message; signalLostReported then keeps its
    // value.
    QRN8::Analytics::ITargetEnumerator* targets = targetsListManual->createEnumerator(time);
    if (!targets)
        return;
    signalLostReported = false;
    raiseTargetList(targets, time);
}

// The parsed message is used only to see that a "VideoAnalytics" element is there. The frame
// itself is cut out of the received text, parsed again in a soap context of its own, and its
// objects are added to targetsList.
void VideoAnalytics::reportAxisObjectList(const std::string& topic, const _tt__Message& message, SoapWrapper& wrapper) {
    if (!targetsList)
        return;
    const std::string dropped = "OnvifUtil: Dropped tt::Message ";
    const std::string suffix = " from metadata stream. Message topic: " + topic;
    if (!message.Data || message.Data->ElementItem.empty()) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE) << dropped << "without Data or ElementItem" << suffix;
        return;
    }
    const auto& items = message.Data->ElementItem;
    if (std::none_of(items.begin(), items.end(),
                     [](const _tt__ItemList_ElementItem* item) { return item && item->Name == "VideoAnalytics"; })) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE) << dropped << "without VideoAnalytics" << suffix;
        return;
    }
    const std::string text = wrapper.receivedText();
    // The opening tag is matched literally, with the prefix tt and no attributes. Only the first
    // such frame in the text is used.
    const std::string open = "<tt:Frame>", close = "</tt:Frame>";
    const auto begin = text.find(open);
    // The search for the closing tag starts at the opening one, so an earlier closing tag cannot
    // match. If the opening tag is missing, end becomes npos too and one test covers both.
    const auto end = begin == std::string::npos ? begin : text.find(close, begin);
    if (end == std::string::npos) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE) << dropped << "without tt::Frame" << suffix;
        return;
    }
    // The fragment stands alone with the schema namespace declared on its root.
    std::string fragment = text.substr(begin, end + close.size() - begin);
    // The position is just before the ">" of the opening tag, index 9 of "<tt:Frame>". Cut out of
    // its document the fragment has lost the declaration of tt, and the parser could not resolve
    // the prefix.
    fragment.insert(open.size() - 1, " xmlns:tt=\"http://www.onvif.org/ver10/schema\"");

    // A separate context keeps this parse away from the state of the one that delivered the
    // message. It has no connection and reads from the string stream. What the frame points to
    // belongs to this context, so reader must live until the objects have been handled.
    SoapWrapper reader(QRN8::asio::ConnectionInfoPtr(), SoapWrapper::Logger(this, logger()), std::string(), nullptr,
                       false, false);
    ::soap* context = reader.soap();
    std::istringstream stream(fragment);
    context->is = &stream;
    soap_set_imode(context, SOAP_DOM_NODE);
    tt__Frame frame;
    // The frame is a local variable, so its members are set to defaults before the parser fills in
    // what the fragment contains.
    frame.soap_default(context);
    // The three steps must run in this order, and the first failure stops the chain, leaving its
    // error in the context for the log line below.
    const bool parsed = soap_begin_recv(context) == SOAP_OK &&
                        soap_get_tt__Frame(context, &frame, "tt:Frame", nullptr) && soap_end_recv(context) == SOAP_OK;
    if (!parsed) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE)
            << dropped << "without tt::Frame" << suffix << " reason: " << SoapFault(context);
        return;
    }
    for (const tt__Object* object : frame.Object) {
        // Stricter than parseAnalytics: an object without a shape is skipped here, and so is one
        // without a behaviour extension. The checks run from the outside in, so no null pointer is
        // followed.
        if (!object || !object->Appearance || !object->Appearance->Shape || !object->Appearance->Shape->BoundingBox ||
            !object->ObjectId || !object->Behaviour || !object->Behaviour->Extension ||
            object->Behaviour->Extension->__any.empty())
            continue;
        const soap_dom_element& first = object->Behaviour->Extension->__any.front();
        // The text of the first extension element tells what happened to the object. An element
        // without text counts as an empty word, and the object is skipped.
        const std::string behaviour = first.text ? first.text : "";
        if (behaviour != "Created" && behaviour != "Changed")
            continue;
        const std::string idText = std::to_string(*object->ObjectId);
        unsigned int id = 0;
        std::string error;
        if (!readObjectId(idText, id, error)) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, PARSE)
                << dropped << "with non-integer ObjectId" << suffix << ". ObjectId = " << idText;
            continue;
        }
        const tt__Rectangle* box = object->Appearance->Shape->BoundingBox;
        QRN8::Utility::Detector::TargetAdjuster target;
        // The edges are taken as already normalised; no transformation from the frame is applied
        // here.
        target.setArea(fromEdges(box->left, box->top, box->right, box->bottom), true);
        targetsList->addTarget(id, target);
    }
    // The time is that of the message, not of the frame inside it. This point is also reached when
    // every object was skipped.
    const std::uint64_t time = QRN8::Utility::timeStamp(message.UtcTime);
    QRN8::Analytics::ITargetEnumerator* targets = targetsList->createEnumerator(time);
    if (!targets)
        return;
    signalLostReported = false;
    raiseTargetList(targets, time);
}

} // namespace OnvifUtil
