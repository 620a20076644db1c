// The description object model over one DriverInfo record. Enumerators and
// views are members built once; walking only re-attaches and re-aims them and
// never copies the record's data.
#include "PureCppDriverInfoWrappers.h"

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/optional.hpp>

#include "LoggerHelper.h"
#include "RepoLoader.h"

namespace QRN8 {

namespace {

typedef IPureCppDriverInfo P;
using GDRV::PropertyMap;

// ---- Enumerator templates ----

// A cursor over a container it does not own; the current element is the one
// before the cursor, none right after a reset.
template <class I, class Container> class BasicEnumeratorImpl : public I {
public:
    void attach(const Container* container) {
        container_ = container;
        if (container_)
            cursor_ = container_->begin();
    }

    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<I, IContract>(this, typeName);
    }
    QRN8_QUERY_CONTRACT_FORWARD

    bool MoveNext() override {
        if (!container_ || cursor_ == container_->end())
            return false;
        ++cursor_;
        return true;
    }
    void Reset() override {
        if (container_)
            cursor_ = container_->begin();
    }

protected:
    bool hasCurrent() const { return container_ && cursor_ != container_->begin(); }
    const typename Container::value_type& current() const { return *std::prev(cursor_); }

private:
    const Container* container_ = nullptr;
    typename Container::const_iterator cursor_{};
};

template <class I, class Container, class W> class WrapperEnumeratorImpl : public BasicEnumeratorImpl<I, Container> {
public:
    W& view() { return view_; }
    decltype(std::declval<I&>().GetCurrent()) GetCurrent() const override {
        if (!this->hasCurrent())
            return nullptr;
        view_.aim(this->current());
        return &view_;
    }

private:
    mutable W view_;
};

// Walks positions of entries in a definition map.
template <class I, class Map, class W>
class IteratorEnumeratorImpl : public BasicEnumeratorImpl<I, std::vector<typename Map::const_iterator>> {
public:
    W& view() { return view_; }
    decltype(std::declval<I&>().GetCurrent()) GetCurrent() const override {
        if (!this->hasCurrent())
            return nullptr;
        view_.aim(*this->current());
        return &view_;
    }

private:
    mutable W view_;
};

template <class I, class T> class SimpleTypeEnumeratorImpl : public BasicEnumeratorImpl<I, std::vector<T>> {
public:
    T GetCurrent() const override { return this->hasCurrent() ? this->current() : T(); }
};

class OptionalStringEnumeratorImpl
    : public BasicEnumeratorImpl<P::IStringEnumerator, std::vector<boost::optional<std::string>>> {
public:
    const char* GetCurrent() const override { return hasCurrent() && current() ? current()->c_str() : nullptr; }
};

class StringEnumerator : public BasicEnumeratorImpl<P::IStringEnumerator, std::vector<std::string>> {
public:
    const char* GetCurrent() const override { return hasCurrent() ? current().c_str() : nullptr; }
};

// ---- Properties ----

class PropertyWrapper : public P::IPropertyBase {
public:
    void aim(const PropertyMap::value_type& entry) {
        id_ = &entry.first;
        value_ = &entry.second;
        kind_ = kindOf(entry.second);
    }

    const char* GetId() const override { return id_->c_str(); }
    const char* GetName() const override {
        const GDRV::PropertyHeader* h = header();
        if (!h)
            return nullptr;
        return h->name ? h->name->c_str() : "";
    }
    P::IStringEnumerator* GetValueNames() override {
        if (kind_ == P::KIND_DOUBLE_ENUM)
            names_.attach(&as<GDRV::PropertyDoubleEnum>().names);
        else if (kind_ == P::KIND_INT_ENUM)
            names_.attach(&as<GDRV::PropertyIntEnum>().names);
        else if (kind_ == P::KIND_STRING_ENUM)
            names_.attach(&as<GDRV::PropertyStringEnum>().names);
        else
            names_.attach(nullptr);
        names_.Reset();
        return &names_;
    }
    P::IIntEnumerator* GetIntValues() override {
        if (kind_ != P::KIND_INT_ENUM)
            return nullptr;
        ints_.attach(&as<GDRV::PropertyIntEnum>().values);
        return &ints_;
    }
    P::IDoubleEnumerator* GetDoubleValues() override {
        if (kind_ != P::KIND_DOUBLE_ENUM)
            return nullptr;
        doubles_.attach(&as<GDRV::PropertyDoubleEnum>().values);
        return &doubles_;
    }
    P::IStringEnumerator* GetStringValues() override {
        if (kind_ != P::KIND_STRING_ENUM)
            return nullptr;
        strings_.attach(&as<GDRV::PropertyStringEnum>().values);
        return &strings_;
    }
    int GetIntValue(int fallback) const override {
        return kind_ == P::KIND_INT ? as<GDRV::PropertyInt>().value : fallback;
    }
    const GDRV::IntRange* GetIntRange() const override {
        return kind_ == P::KIND_INT_RANGE ? &as<GDRV::PropertyIntRange>().range : nullptr;
    }
    const GDRV::DoubleRange* GetDoubleRange() const override {
        return kind_ == P::KIND_DOUBLE_RANGE ? &as<GDRV::PropertyDoubleRange>().range : nullptr;
    }
    double GetDoubleValue(double fallback) const override {
        return kind_ == P::KIND_DOUBLE ? as<GDRV::PropertyDouble>().value : fallback;
    }
    const char* GetStringValue() const override {
        switch (kind_) {
        case P::KIND_STRING:
            return as<GDRV::PropertyString>().value.c_str();
        case P::KIND_DIRECTORY_PATH:
            return optional(as<GDRV::PropertyDirectoryPathType>().value);
        case P::KIND_EDITABLE_STRING:
            return optional(as<GDRV::PropertyEditableString>().value);
        case P::KIND_STRING_LIST:
            return optional(as<GDRV::PropertyStringList>().value);
        default:
            return nullptr;
        }
    }
    int GetIntDefault(int fallback) const override {
        return kind_ == P::KIND_INT_ENUM ? as<GDRV::PropertyIntEnum>().defaultValue : fallback;
    }
    double GetDoubleDefault(double fallback) const override {
        return kind_ == P::KIND_DOUBLE_ENUM ? as<GDRV::PropertyDoubleEnum>().defaultValue : fallback;
    }
    bool GetBoolValue(bool fallback) const override {
        return kind_ == P::KIND_BOOL ? as<GDRV::PropertyBool>().value : fallback;
    }
    const char* GetStringDefault() const override {
        return kind_ == P::KIND_STRING_ENUM ? as<GDRV::PropertyStringEnum>().defaultValue.c_str() : nullptr;
    }
    int GetType() const override { return kind_; }

private:
    template <class T> const T& as() const { return *boost::any_cast<T>(value_); }
    static const char* optional(const boost::optional<std::string>& value) { return value ? value->c_str() : nullptr; }

    static int kindOf(const boost::any& value) {
        if (value.empty())
            return P::KIND_OTHER;
        const std::type_info& type = value.type();
        const std::type_info* const kinds[] = {
            &typeid(GDRV::PropertyBool),        &typeid(GDRV::PropertyDirectoryPathType),
            &typeid(GDRV::PropertyDouble),      &typeid(GDRV::PropertyDoubleEnum),
            &typeid(GDRV::PropertyDoubleRange), &typeid(GDRV::PropertyEditableString),
            &typeid(GDRV::PropertyInt),         &typeid(GDRV::PropertyIntEnum),
            &typeid(GDRV::PropertyIntRange),    &typeid(GDRV::PropertyMask),
            &typeid(GDRV::PropertyPolylines),   &typeid(GDRV::PropertyRectangles),
            &typeid(GDRV::PropertyString),      &typeid(GDRV::PropertyStringAny),
            &typeid(GDRV::PropertyStringEnum),  &typeid(GDRV::PropertyStringList)};
        for (int i = 0; i < 16; ++i)
            if (type == *kinds[i])
                return i + 1;
        return P::KIND_OTHER;
    }

    // The leading fields of every record type, and of a plain PropertyBase.
    const GDRV::PropertyHeader* header() const {
        switch (kind_) {
        case P::KIND_BOOL:
            return &as<GDRV::PropertyBool>();
        case P::KIND_DIRECTORY_PATH:
            return &as<GDRV::PropertyDirectoryPathType>();
        case P::KIND_DOUBLE:
            return &as<GDRV::PropertyDouble>();
        case P::KIND_DOUBLE_ENUM:
            return &as<GDRV::PropertyDoubleEnum>();
        case P::KIND_DOUBLE_RANGE:
            return &as<GDRV::PropertyDoubleRange>();
        case P::KIND_EDITABLE_STRING:
            return &as<GDRV::PropertyEditableString>();
        case P::KIND_INT:
            return &as<GDRV::PropertyInt>();
        case P::KIND_INT_ENUM:
            return &as<GDRV::PropertyIntEnum>();
        case P::KIND_INT_RANGE:
            return &as<GDRV::PropertyIntRange>();
        case P::KIND_MASK:
            return &as<GDRV::PropertyMask>();
        case P::KIND_POLYLINES:
            return &as<GDRV::PropertyPolylines>();
        case P::KIND_RECTANGLES:
            return &as<GDRV::PropertyRectangles>();
        case P::KIND_STRING:
            return &as<GDRV::PropertyString>();
        case P::KIND_STRING_ANY:
            return &as<GDRV::PropertyStringAny>();
        case P::KIND_STRING_ENUM:
            return &as<GDRV::PropertyStringEnum>();
        case P::KIND_STRING_LIST:
            return &as<GDRV::PropertyStringList>();
        default:
            return boost::any_cast<GDRV::PropertyBase>(value_);
        }
    }

    const std::string* id_ = nullptr;
    const boost::any* value_ = nullptr;
    int kind_ = P::KIND_OTHER;
    StringEnumerator strings_;
    SimpleTypeEnumeratorImpl<P::IIntEnumerator, int> ints_;
    SimpleTypeEnumeratorImpl<P::IDoubleEnumerator, double> doubles_;
    OptionalStringEnumeratorImpl names_;
};

typedef WrapperEnumeratorImpl<P::IPropertiesEnumerator, PropertyMap, PropertyWrapper> PropertiesEnumerator;

template <class I> class PropertiesRealisation : public I {
public:
    void setProperties(const PropertyMap* properties) { properties_ = properties; }
    P::IPropertiesEnumerator* GetProperties() override {
        enumerator_.attach(properties_);
        return &enumerator_;
    }

private:
    const PropertyMap* properties_ = nullptr;
    PropertiesEnumerator enumerator_;
};

// A definition that carries nothing but its properties.
template <class Map> class OnlyPropertyWrapper : public PropertiesRealisation<P::IOnlyProperties> {
public:
    void aim(const typename Map::value_type& entry) { setProperties(&entry.second.properties); }
};

template <class Map, class W, class I> struct ReferenceList {
    // Only the references of this aim: ids the map lacks are skipped.
    void fill(const Map* map, const std::vector<std::string>& ids, const std::string* defaultId) {
        positions.clear();
        hasDefault = false;
        if (map) {
            for (const std::string& id : ids) {
                auto found = map->find(id);
                if (found != map->end())
                    positions.push_back(found);
            }
            if (defaultId) {
                auto found = map->find(*defaultId);
                if (found != map->end()) {
                    defaultView.aim(*found);
                    hasDefault = true;
                }
            }
        }
        enumerator.attach(&positions);
    }
    I* walk() {
        enumerator.Reset();
        return &enumerator;
    }
    W* defaultOrNull() { return hasDefault ? &defaultView : nullptr; }

    IteratorEnumeratorImpl<I, Map, W> enumerator;
    std::vector<typename Map::const_iterator> positions;
    W defaultView;
    bool hasDefault = false;
};

// ---- Element views ----

class ModelInfoWrapper : public P::IModelInfo {
public:
    void aim(const GDRV::ModelInfo& model) { model_ = &model; }
    const char* GetBrand() const override { return model_->brand.c_str(); }
    const char* GetName() const override { return model_->name.c_str(); }
    P::IStringEnumerator* GetFirmwares() override {
        firmwares_.attach(&model_->firmwares);
        return &firmwares_;
    }
    bool IsObsolete() const override { return model_->obsolete; }

private:
    const GDRV::ModelInfo* model_ = nullptr;
    StringEnumerator firmwares_;
};

class VideoCodecInfoWrapper : public PropertiesRealisation<P::IVideoCodecInfo> {
public:
    void aim(const std::map<std::string, GDRV::VideoCodecInfo>::value_type& entry) {
        name_ = &entry.second.name;
        setProperties(&entry.second.properties);
    }
    const char* GetName() const override { return name_->c_str(); }

private:
    const std::string* name_ = nullptr;
};

class CodecInfoWrapper : public PropertiesRealisation<P::ICodecInfo> {
public:
    void aim(const std::map<std::string, GDRV::CodecInfo>::value_type& entry) {
        name_ = &entry.second.name;
        setProperties(&entry.second.properties);
    }
    const char* GetName() const override { return name_->c_str(); }

private:
    const std::string* name_ = nullptr;
};

class AudioStreamInfoWrapper : public PropertiesRealisation<P::IAudioStreamInfo> {
public:
    void setRecord(const GDRV::DriverInfo* record) { record_ = record; }
    void aim(const std::map<std::string, GDRV::AudioStreamInfo>::value_type& entry) {
        setProperties(&entry.second.properties);
        codecs_.fill(&record_->audioCodecs, entry.second.codecs, &entry.second.defaultCodec);
    }
    P::ICodecInfoEnumerator* GetCodecs() override { return codecs_.walk(); }
    P::ICodecInfo* GetDefaultCodec() override { return codecs_.defaultOrNull(); }

private:
    const GDRV::DriverInfo* record_ = nullptr;
    ReferenceList<std::map<std::string, GDRV::CodecInfo>, CodecInfoWrapper, P::ICodecInfoEnumerator> codecs_;
};

class ResolutionWrapper : public P::IResolution {
public:
    void aim(const GDRV::Resolution& resolution) { resolution_ = &resolution; }
    const char* GetValue() const override { return resolution_->value.c_str(); }
    const char* GetName() const override { return resolution_->name.c_str(); }
    int GetWidth() const override { return resolution_->width; }
    int GetHeight() const override { return resolution_->height; }

private:
    const GDRV::Resolution* resolution_ = nullptr;
};

class PictureInfoWrapper : public P::IPictureInfo {
public:
    void aim(const std::map<std::string, GDRV::PictureInfo>::value_type& entry) { picture_ = &entry.second; }
    P::IIntEnumerator* GetFpsValues() override {
        fps_.attach(&picture_->fps);
        return &fps_;
    }
    int GetDefaultFps() const override { return picture_->defaultFps; }
    const GDRV::IntRange* GetFpsRange() const override { return &picture_->fpsRange; }
    P::IResolutionEnumerator* GetResolutions() override {
        resolutions_.attach(&picture_->resolutions);
        return &resolutions_;
    }
    P::IResolution* GetDefaultResolution() override {
        for (auto it = picture_->resolutions.rbegin(); it != picture_->resolutions.rend(); ++it)
            if (it->value == picture_->defaultResolution) {
                defaultResolution_.aim(*it);
                return &defaultResolution_;
            }
        return nullptr;
    }

private:
    const GDRV::PictureInfo* picture_ = nullptr;
    SimpleTypeEnumeratorImpl<P::IIntEnumerator, int> fps_;
    WrapperEnumeratorImpl<P::IResolutionEnumerator, std::vector<GDRV::Resolution>, ResolutionWrapper> resolutions_;
    ResolutionWrapper defaultResolution_;
};

class VideoStreamingInfoWrapper : public PropertiesRealisation<P::IVideoStreamingInfo> {
public:
    void setRecord(const GDRV::DriverInfo* record) { record_ = record; }
    void aim(const std::map<std::string, GDRV::VideoStreamingInfo>::value_type& entry) {
        streaming_ = &entry.second;
        setProperties(&entry.second.properties);
        codecs_.fill(&record_->videoCodecs, entry.second.codecs, &entry.second.defaultCodec);
    }
    P::IVideoCodecInfoEnumerator* GetCodecs() override { return codecs_.walk(); }
    P::IVideoCodecInfo* GetDefaultCodec() override { return codecs_.defaultOrNull(); }
    P::IPictureInfoEnumerator* GetPictures() override {
        pictures_.attach(&streaming_->pictures);
        return &pictures_;
    }
    P::IPictureInfo* GetDefaultPicture() override {
        for (auto it = streaming_->pictures.rbegin(); it != streaming_->pictures.rend(); ++it)
            if (it->first == streaming_->defaultTvStandard) {
                defaultPicture_.aim(*it);
                return &defaultPicture_;
            }
        return nullptr;
    }

private:
    const GDRV::DriverInfo* record_ = nullptr;
    const GDRV::VideoStreamingInfo* streaming_ = nullptr;
    ReferenceList<std::map<std::string, GDRV::VideoCodecInfo>, VideoCodecInfoWrapper, P::IVideoCodecInfoEnumerator>
        codecs_;
    WrapperEnumeratorImpl<P::IPictureInfoEnumerator, std::map<std::string, GDRV::PictureInfo>, PictureInfoWrapper>
        pictures_;
    PictureInfoWrapper defaultPicture_;
};

class VisualElementWrapper : public PropertiesRealisation<P::IVisualElement> {
public:
    void aim(const std::map<std::string, GDRV::VisualElement>::value_type& entry) {
        element_ = &entry.second;
        setProperties(&entry.second.properties);
        kind_ = entry.second.geometry.which();
    }
    const char* GetName() override {
        if (!element_->name || element_->name->empty())
            return nullptr;
        name_ = *element_->name;
        return name_.c_str();
    }
    const GDRV::Rectangles* GetRectangles() override { return copy(rectangles_, 0); }
    const GDRV::Polylines* GetPolylines() override { return copy(polylines_, 1); }
    const GDRV::Mask* GetMask() override { return copy(mask_, 2); }
    int GetGeometryType() const override { return kind_; }

private:
    template <class T> const T* copy(T& target, int kind) {
        if (kind_ != kind)
            return nullptr;
        target = boost::get<T>(element_->geometry);
        return &target;
    }

    const GDRV::VisualElement* element_ = nullptr;
    int kind_ = 0;
    std::string name_;
    GDRV::Rectangles rectangles_;
    GDRV::Polylines polylines_;
    GDRV::Mask mask_;
};

typedef WrapperEnumeratorImpl<P::IVisualElementEnumerator, std::map<std::string, GDRV::VisualElement>,
                              VisualElementWrapper>
    VisualElementEnumerator;

class DetectorEventWrapper : public PropertiesRealisation<P::IDetectorEvent> {
public:
    void aim(const std::map<std::string, GDRV::DetectorEvent>::value_type& entry) {
        event_ = &entry.second;
        setProperties(&entry.second.properties);
    }
    const char* GetId() const override { return event_->id.c_str(); }
    const char* GetName() const override { return event_->name.c_str(); }
    const char* GetType() const override { return event_->type.c_str(); }

private:
    const GDRV::DetectorEvent* event_ = nullptr;
};

class DetectorInfoWrapper : public PropertiesRealisation<P::IDetectorInfo> {
public:
    // The referring video source's detector ids and counts; none outside one.
    void setContext(const std::vector<std::string>* ids, const std::vector<boost::optional<std::uint32_t>>* counts) {
        ids_ = ids;
        counts_ = counts;
    }
    void aim(const std::map<std::string, GDRV::DetectorInfo>::value_type& entry) {
        detector_ = &entry.second;
        setProperties(&entry.second.properties);
        // Every aim starts afresh: a detector reached without a count reads -1.
        count_ = -1;
        if (ids_ && counts_)
            for (std::size_t i = 0; i < ids_->size() && i < counts_->size(); ++i)
                if ((*ids_)[i] == detector_->id && (*counts_)[i])
                    count_ = static_cast<int>(*(*counts_)[i]);
    }
    const char* GetId() const override { return detector_->id.c_str(); }
    const char* GetName() const override { return detector_->name.c_str(); }
    int GetMaxCount() const override { return count_; }
    P::IVisualElementEnumerator* GetVisualElements() override {
        elements_.attach(&detector_->visualElements);
        return &elements_;
    }
    P::IDetectorEventEnumerator* GetEvents() override {
        events_.attach(&detector_->events);
        return &events_;
    }

private:
    const GDRV::DetectorInfo* detector_ = nullptr;
    const std::vector<std::string>* ids_ = nullptr;
    const std::vector<boost::optional<std::uint32_t>>* counts_ = nullptr;
    int count_ = -1;
    VisualElementEnumerator elements_;
    WrapperEnumeratorImpl<P::IDetectorEventEnumerator, std::map<std::string, GDRV::DetectorEvent>, DetectorEventWrapper>
        events_;
};

typedef ReferenceList<std::map<std::string, GDRV::DetectorInfo>, DetectorInfoWrapper, P::IDetectorInfoEnumerator>
    DetectorList;

class DetectorEngineInfoWrapper : public PropertiesRealisation<P::IDetectorEngineInfo> {
public:
    void setRecord(const GDRV::DriverInfo* record) { record_ = record; }
    void aim(const std::map<std::string, GDRV::DetectorEngineInfo>::value_type& entry) {
        engine_ = &entry.second;
        setProperties(&entry.second.properties);
        detectors_.fill(&record_->detectors, entry.second.detectorRefs, nullptr);
    }
    P::IDetectorInfoEnumerator* GetDetectors() override { return detectors_.walk(); }
    P::IVisualElementEnumerator* GetVisualElements() override {
        elements_.attach(&engine_->visualElements);
        return &elements_;
    }

private:
    const GDRV::DriverInfo* record_ = nullptr;
    const GDRV::DetectorEngineInfo* engine_ = nullptr;
    DetectorList detectors_;
    VisualElementEnumerator elements_;
};

class DefaultVisualisationWrapper : public P::IDefaultVisualisation {
public:
    void aim(const GDRV::DefaultVisualisation& visualisation) { visualisation_ = &visualisation; }
    const char* GetImage() const override { return visualisation_->image.c_str(); }
    const char* GetColor() const override { return visualisation_->color.c_str(); }
    int GetWidth() const override { return static_cast<int>(visualisation_->width); }
    const char* GetStyle() const override { return visualisation_->style.c_str(); }

private:
    const GDRV::DefaultVisualisation* visualisation_ = nullptr;
};

class EventVisualisationWrapper : public P::IEventVisualisation {
public:
    void aim(const std::map<std::string, GDRV::EventVisualisation>::value_type& entry) { event_ = &entry.second; }
    const char* GetImage() const override { return event_->image.c_str(); }
    const char* GetColor() const override { return event_->color.c_str(); }
    int GetWidth() const override { return static_cast<int>(event_->width); }
    const char* GetStyle() const override { return event_->style.c_str(); }
    const char* GetEvent() const override { return event_->event.c_str(); }
    const char* GetProcessingType() const override { return event_->processingType.c_str(); }

private:
    const GDRV::EventVisualisation* event_ = nullptr;
};

class VisualisationInfoWrapper : public P::IVisualisationInfo {
public:
    void aim(const std::map<std::string, GDRV::VisualisationInfo>::value_type& entry) {
        visualisation_ = &entry.second;
    }
    const char* GetId() const override { return visualisation_->id.c_str(); }
    const char* GetName() const override { return visualisation_->name.c_str(); }
    const char* GetType() const override { return visualisation_->type.c_str(); }
    P::IDefaultVisualisation* GetDefaultVisualisation() override {
        default_.aim(visualisation_->defaultVisualisation);
        return &default_;
    }
    P::IEventVisualisationEnumerator* GetEventVisualisations() override {
        events_.attach(&visualisation_->eventVisualisations);
        return &events_;
    }

private:
    const GDRV::VisualisationInfo* visualisation_ = nullptr;
    DefaultVisualisationWrapper default_;
    WrapperEnumeratorImpl<P::IEventVisualisationEnumerator, std::map<std::string, GDRV::EventVisualisation>,
                          EventVisualisationWrapper>
        events_;
};

class OperationWrapper : public P::IOperation {
public:
    void aim(const std::map<std::string, GDRV::Operation>::value_type& entry) { operation_ = &entry.second; }
    const char* GetId() const override { return operation_->id.c_str(); }
    const char* GetName() const override { return operation_->name.c_str(); }

private:
    const GDRV::Operation* operation_ = nullptr;
};

class EventWrapper : public P::IEvent {
public:
    void aim(const std::map<std::string, GDRV::UnitEvent>::value_type& entry) { event_ = &entry.second; }
    const char* GetId() const override { return event_->id.c_str(); }
    const char* GetName() const override { return event_->name.c_str(); }
    const char* GetType() const override { return event_->type.c_str(); }

private:
    const GDRV::UnitEvent* event_ = nullptr;
};

class UnitInfoWrapper : public PropertiesRealisation<P::IUnitInfo> {
public:
    void aim(const std::map<std::string, GDRV::UnitInfo>::value_type& entry) {
        unit_ = &entry.second;
        setProperties(&entry.second.properties);
        visualisations_.fill(&record_->visualisations, entry.second.visualisationRefs,
                             &entry.second.defaultVisualisationRef);
    }
    void setRecord(const GDRV::DriverInfo* record) { record_ = record; }
    const char* GetId() const override { return unit_->id.c_str(); }
    const char* GetType() const override { return unit_->type.c_str(); }
    const char* GetName() const override { return unit_->name.c_str(); }
    const char* GetImage() const override { return unit_->image.c_str(); }
    const char* GetDefaultVisualisationId() const override {
        return visualisations_.hasDefault ? visualisations_.defaultView.GetId() : nullptr;
    }
    P::IVisualisationInfo* GetDefaultVisualisation() override { return visualisations_.defaultOrNull(); }
    P::IOperationEnumerator* GetOperations() override {
        operations_.attach(&unit_->operations);
        return &operations_;
    }
    P::IEventEnumerator* GetEvents() override {
        events_.attach(&unit_->events);
        return &events_;
    }
    P::IVisualisationInfoEnumerator* GetVisualisations() override { return visualisations_.walk(); }

private:
    const GDRV::DriverInfo* record_ = nullptr;
    const GDRV::UnitInfo* unit_ = nullptr;
    ReferenceList<std::map<std::string, GDRV::VisualisationInfo>, VisualisationInfoWrapper,
                  P::IVisualisationInfoEnumerator>
        visualisations_;
    WrapperEnumeratorImpl<P::IOperationEnumerator, std::map<std::string, GDRV::Operation>, OperationWrapper>
        operations_;
    WrapperEnumeratorImpl<P::IEventEnumerator, std::map<std::string, GDRV::UnitEvent>, EventWrapper> events_;
};

class UnitRefWrapper;
typedef WrapperEnumeratorImpl<P::IUnitRef::IEnumerator, std::vector<GDRV::UnitRef>, UnitRefWrapper> UnitRefEnumerator;

class UnitRefWrapper : public P::IUnitRef {
public:
    UnitRefWrapper();
    ~UnitRefWrapper();
    void aim(const GDRV::UnitRef& unit) { unit_ = &unit; }
    const char* GetId() const override { return unit_->id.c_str(); }
    int GetMaxCount() const override { return unit_->maxCount; }
    int GetDefaultCount() const override { return unit_->defCount; }
    // A new enumerator each call; the one before goes, and with it its own children's.
    IEnumerator* GetUnitRefs() override;

private:
    const GDRV::UnitRef* unit_ = nullptr;
    std::unique_ptr<UnitRefEnumerator> children_;
};

UnitRefWrapper::UnitRefWrapper() = default;
UnitRefWrapper::~UnitRefWrapper() = default;

P::IUnitRef::IEnumerator* UnitRefWrapper::GetUnitRefs() {
    auto children = std::make_unique<UnitRefEnumerator>();
    children->attach(&unit_->children);
    children_ = std::move(children);
    return children_.get();
}

template <class Map>
using OnlyPropertiesList = ReferenceList<Map, OnlyPropertyWrapper<Map>, P::IOnlyPropertiesEnumerator>;

class VideoSourceRefWrapper : public P::IVideoSourceRef {
public:
    void setRecord(const GDRV::DriverInfo* record) {
        record_ = record;
        streamings_.enumerator.view().setRecord(record);
        streamings_.defaultView.setRecord(record);
    }
    void aim(const GDRV::VideoSourceRef& source) {
        source_ = &source;
        detectors_.enumerator.view().setContext(&source.detectors, &source.detectorMaxCounts);
        detectors_.fill(&record_->detectors, source.detectors, nullptr);
        streamings_.fill(&record_->videoStreamings, source.streamings, &source.defaultStreaming);
    }
    const char* GetId() const override { return source_->id.c_str(); }
    P::IVideoStreamingInfoEnumerator* GetVideoStreamings() override { return streamings_.walk(); }
    P::IVideoStreamingInfo* GetDefaultVideoStreaming() override { return streamings_.defaultOrNull(); }
    P::IDetectorInfoEnumerator* GetDetectors() override { return detectors_.walk(); }

private:
    const GDRV::DriverInfo* record_ = nullptr;
    const GDRV::VideoSourceRef* source_ = nullptr;
    DetectorList detectors_;
    ReferenceList<std::map<std::string, GDRV::VideoStreamingInfo>, VideoStreamingInfoWrapper,
                  P::IVideoStreamingInfoEnumerator>
        streamings_;
};

class DeviceInfoWrapper : public PropertiesRealisation<P::IDeviceInfo> {
public:
    void setRecord(const GDRV::DriverInfo* record) {
        record_ = record;
        videoSources_.view().setRecord(record);
        for (auto* list : {&audioSources_, &audioDestinations_}) {
            list->enumerator.view().setRecord(record);
            list->defaultView.setRecord(record);
        }
    }
    void aim(const GDRV::DeviceInfo& device) {
        device_ = &device;
        setProperties(&device.properties);
        single(credentials_, record_->credentials, device.credentials);
        single(embeddedStorage_, record_->embeddedStorages, device.embeddedStorage);
        telemetries_.fill(&record_->telemetries, device.telemetries, nullptr);
        audioSources_.fill(&record_->audioSources, device.audioSources, nullptr);
        audioDestinations_.fill(&record_->audioDestinations, device.audioDestinations, nullptr);
        audioRedirections_.fill(&record_->audioRedirections, device.audioRedirections, nullptr);
        serialPorts_.fill(&record_->serialPorts, device.serialPorts, nullptr);
        ioDevices_.fill(&record_->ioDevices, device.ioDevices, nullptr);
        textEventSources_.fill(&record_->textEventSources, device.textEventSources, nullptr);
    }

    const char* GetType() const override { return device_->type.c_str(); }
    P::IModelInfoEnumerator* GetModels() override {
        models_.attach(&device_->models);
        return &models_;
    }
    P::IPropertiesEnumerator* GetCredentials() override {
        credentials_.Reset();
        return &credentials_;
    }
    P::IVideoSourceRefEnumerator* GetVideoSources() override {
        videoSources_.attach(&device_->videoSources);
        return &videoSources_;
    }
    P::IOnlyPropertiesEnumerator* GetTelemetries() override { return telemetries_.walk(); }
    P::IAudioStreamInfoEnumerator* GetAudioSources() override { return audioSources_.walk(); }
    P::IAudioStreamInfoEnumerator* GetAudioDestinations() override { return audioDestinations_.walk(); }
    P::IOnlyPropertiesEnumerator* GetAudioRedirections() override { return audioRedirections_.walk(); }
    P::IOnlyPropertiesEnumerator* GetSerialPorts() override { return serialPorts_.walk(); }
    P::IOnlyPropertiesEnumerator* GetIODevices() override { return ioDevices_.walk(); }
    P::IPropertiesEnumerator* GetEmbeddedStorage() override {
        embeddedStorage_.Reset();
        return &embeddedStorage_;
    }
    P::IOnlyPropertiesEnumerator* GetTextEventSources() override { return textEventSources_.walk(); }
    P::IUnitRef::IEnumerator* GetUnits() override {
        units_.attach(&device_->units);
        return &units_;
    }

private:
    // The properties of the one definition the device names; nothing when it names none.
    template <class Map> static void single(PropertiesEnumerator& target, const Map& map, const std::string& id) {
        auto found = map.find(id);
        target.attach(found == map.end() ? nullptr : &found->second.properties);
    }

    const GDRV::DriverInfo* record_ = nullptr;
    const GDRV::DeviceInfo* device_ = nullptr;
    WrapperEnumeratorImpl<P::IModelInfoEnumerator, std::vector<GDRV::ModelInfo>, ModelInfoWrapper> models_;
    PropertiesEnumerator credentials_;
    PropertiesEnumerator embeddedStorage_;
    WrapperEnumeratorImpl<P::IVideoSourceRefEnumerator, std::vector<GDRV::VideoSourceRef>, VideoSourceRefWrapper>
        videoSources_;
    OnlyPropertiesList<std::map<std::string, GDRV::TelemetryInfo>> telemetries_;
    ReferenceList<std::map<std::string, GDRV::AudioStreamInfo>, AudioStreamInfoWrapper, P::IAudioStreamInfoEnumerator>
        audioSources_, audioDestinations_;
    OnlyPropertiesList<std::map<std::string, GDRV::AudioRedirectionInfo>> audioRedirections_;
    OnlyPropertiesList<std::map<std::string, GDRV::SerialPortInfo>> serialPorts_;
    OnlyPropertiesList<std::map<std::string, GDRV::IODeviceInfo>> ioDevices_;
    OnlyPropertiesList<std::map<std::string, GDRV::TextEventSourceInfo>> textEventSources_;
    UnitRefEnumerator units_;
};

template <class Map>
using OnlyPropertiesEnumerator = WrapperEnumeratorImpl<P::IOnlyPropertiesEnumerator, Map, OnlyPropertyWrapper<Map>>;
template <class Map, class W, class I> using MapEnumerator = WrapperEnumeratorImpl<I, Map, W>;

class DriverInfoWrapper : public P::IDriverInfo {
public:
    DriverInfoWrapper(const char* path, ILogger* logger) {
        GDRV::RepoLoader loader(logger);
        if (loader.load(path, record_) != 0) {
            QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, "QRN8::DriverInfoWrapper::DriverInfoWrapper")
                << "The repository will not load: " << (path ? path : "");
        }
        videoStreamings_.view().setRecord(&record_);
        audioSources_.view().setRecord(&record_);
        audioDestinations_.view().setRecord(&record_);
        devices_.view().setRecord(&record_);
        detectorEngines_.view().setRecord(&record_);
        units_.view().setRecord(&record_);
    }

    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<P::IDriverInfo, IDestroyable, IContract>(this, typeName);
    }
    QRN8_QUERY_CONTRACT_FORWARD
    void Destroy() override { delete this; }

    const char* GetName() const override { return record_.name.c_str(); }
    const char* GetVersion() override {
        version_ = record_.version.toString();
        return version_.c_str();
    }
    P::IOnlyPropertiesEnumerator* GetCredentials() override { return walk(credentials_, record_.credentials); }
    P::IVideoCodecInfoEnumerator* GetVideoCodecs() override { return walk(videoCodecs_, record_.videoCodecs); }
    P::IOnlyPropertiesEnumerator* GetVideoSources() override { return walk(videoSources_, record_.videoSources); }
    P::IVideoStreamingInfoEnumerator* GetVideoStreamings() override {
        return walk(videoStreamings_, record_.videoStreamings);
    }
    P::ICodecInfoEnumerator* GetAudioCodecs() override { return walk(audioCodecs_, record_.audioCodecs); }
    P::IAudioStreamInfoEnumerator* GetAudioSources() override { return walk(audioSources_, record_.audioSources); }
    P::IAudioStreamInfoEnumerator* GetAudioDestinations() override {
        return walk(audioDestinations_, record_.audioDestinations);
    }
    P::IOnlyPropertiesEnumerator* GetAudioRedirections() override {
        return walk(audioRedirections_, record_.audioRedirections);
    }
    P::IOnlyPropertiesEnumerator* GetSerialPorts() override { return walk(serialPorts_, record_.serialPorts); }
    P::IOnlyPropertiesEnumerator* GetTelemetries() override { return walk(telemetries_, record_.telemetries); }
    P::IOnlyPropertiesEnumerator* GetIODevices() override { return walk(ioDevices_, record_.ioDevices); }
    P::IOnlyPropertiesEnumerator* GetEmbeddedStorages() override {
        return walk(embeddedStorages_, record_.embeddedStorages);
    }
    P::IOnlyPropertiesEnumerator* GetTextEventSources() override {
        return walk(textEventSources_, record_.textEventSources);
    }
    P::IDetectorInfoEnumerator* GetDetectors() override { return walk(detectors_, record_.detectors); }
    P::IDeviceInfoEnumerator* GetDevices() override { return walk(devices_, record_.devices); }
    P::IDetectorsEngineInfoEnumerator* GetDetectorEngines() override {
        return walk(detectorEngines_, record_.detectorEngines);
    }
    P::IUnitInfoEnumerator* GetUnits() override { return walk(units_, record_.units); }
    P::IVisualisationInfoEnumerator* GetVisualisations() override {
        return walk(visualisations_, record_.visualisations);
    }

private:
    ~DriverInfoWrapper() override = default;

    template <class E, class C> static E* walk(E& enumerator, const C& container) {
        enumerator.attach(&container);
        return &enumerator;
    }

    template <class Map> using Only = OnlyPropertiesEnumerator<Map>;
    using DI = GDRV::DriverInfo;

    OnlyPropertiesEnumerator<decltype(DI::credentials)> credentials_;
    MapEnumerator<decltype(DI::videoCodecs), VideoCodecInfoWrapper, P::IVideoCodecInfoEnumerator> videoCodecs_;
    Only<decltype(DI::videoSources)> videoSources_;
    MapEnumerator<decltype(DI::videoStreamings), VideoStreamingInfoWrapper, P::IVideoStreamingInfoEnumerator>
        videoStreamings_;
    MapEnumerator<decltype(DI::audioCodecs), CodecInfoWrapper, P::ICodecInfoEnumerator> audioCodecs_;
    MapEnumerator<decltype(DI::audioSources), AudioStreamInfoWrapper, P::IAudioStreamInfoEnumerator> audioSources_;
    MapEnumerator<decltype(DI::audioDestinations), AudioStreamInfoWrapper, P::IAudioStreamInfoEnumerator>
        audioDestinations_;
    Only<decltype(DI::audioRedirections)> audioRedirections_;
    Only<decltype(DI::serialPorts)> serialPorts_;
    Only<decltype(DI::telemetries)> telemetries_;
    Only<decltype(DI::ioDevices)> ioDevices_;
    Only<decltype(DI::embeddedStorages)> embeddedStorages_;
    Only<decltype(DI::textEventSources)> textEventSources_;
    MapEnumerator<decltype(DI::detectors), DetectorInfoWrapper, P::IDetectorInfoEnumerator> detectors_;
    WrapperEnumeratorImpl<P::IDeviceInfoEnumerator, std::vector<GDRV::DeviceInfo>, DeviceInfoWrapper> devices_;
    MapEnumerator<decltype(DI::detectorEngines), DetectorEngineInfoWrapper, P::IDetectorsEngineInfoEnumerator>
        detectorEngines_;
    MapEnumerator<decltype(DI::units), UnitInfoWrapper, P::IUnitInfoEnumerator> units_;
    MapEnumerator<decltype(DI::visualisations), VisualisationInfoWrapper, P::IVisualisationInfoEnumerator>
        visualisations_;
    std::string version_;
    // Last: the views above hold addresses into it.
    GDRV::DriverInfo record_;
};

} // namespace

IPureCppDriverInfo::IDriverInfo* createDriverInfo(const char* repositoryPath, ILogger* logger) {
    return new DriverInfoWrapper(repositoryPath, logger);
}

} // namespace QRN8
