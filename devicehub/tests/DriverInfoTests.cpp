// The description objects LoadDriverInfo gives, walked as a host would.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "DeviceHubImpl.h"
#include "HubFixture.h"
#include "TestPaths.h"

namespace HubTest {
namespace {

typedef IPureCppDriverInfo P;

struct Owned {
    explicit Owned(P::IDriverInfo* info) : info(info) {}
    ~Owned() { info->Destroy(); }
    P::IDriverInfo* operator->() const { return info; }
    P::IDriverInfo* info;
};

std::string text(const char* value) {
    return value ? value : "(null)";
}

std::string properties(P::IPropertiesEnumerator* e) {
    std::string out;
    while (e->MoveNext()) {
        P::IPropertyBase* p = e->GetCurrent();
        out += std::string(" ") + p->GetId() + ":" + std::to_string(p->GetType());
        switch (p->GetType()) {
        case P::KIND_INT:
            out += "=" + std::to_string(p->GetIntValue(-1));
            break;
        case P::KIND_STRING:
        case P::KIND_EDITABLE_STRING:
        case P::KIND_DIRECTORY_PATH:
        case P::KIND_STRING_LIST:
            out += "=" + text(p->GetStringValue());
            break;
        case P::KIND_INT_RANGE:
            out += "=" + std::to_string(p->GetIntRange()->maximum);
            break;
        case P::KIND_STRING_ENUM:
            out += "=" + text(p->GetStringDefault());
            break;
        case P::KIND_INT_ENUM:
            out += "=" + std::to_string(p->GetIntDefault(-1));
            break;
        default:
            break;
        }
    }
    return out;
}

template <class E, class F> std::string each(E* e, F describe) {
    std::string out;
    while (e->MoveNext())
        out += "[" + describe(e->GetCurrent()) + "]";
    return out;
}

std::string onlyProperties(P::IOnlyPropertiesEnumerator* e) {
    return each(e, [](P::IOnlyProperties* o) { return properties(o->GetProperties()); });
}

std::string detectors(P::IDetectorInfoEnumerator* e) {
    return each(e, [](P::IDetectorInfo* d) {
        return std::string(d->GetId()) + " max=" + std::to_string(d->GetMaxCount()) +
               each(d->GetVisualElements(),
                    [](P::IVisualElement* v) {
                        return text(v->GetName()) + " kind=" + std::to_string(v->GetGeometryType()) +
                               (v->GetMask() ? " mask" + std::to_string(v->GetMask()->width) : "") +
                               properties(v->GetProperties());
                    }) +
               each(d->GetEvents(), [](P::IDetectorEvent* v) { return std::string(v->GetId()) + " " + v->GetType(); });
    });
}

std::string unitRefs(P::IUnitRef::IEnumerator* e) {
    return each(e, [](P::IUnitRef* u) {
        return std::string(u->GetId()) + " " + std::to_string(u->GetMaxCount()) + "/" +
               std::to_string(u->GetDefaultCount()) + unitRefs(u->GetUnitRefs());
    });
}

TEST(DriverInfo, WalksTheFullDescription) {
    OrlanTest::RecordingLogger log;
    Settings settings(&log, "");
    MMD::DeviceHub hub(&settings);
    log.clear();
    Owned info(hub.LoadDriverInfo((std::string(TestPaths::repositoryData()) + "/full.rep").c_str()));
    EXPECT_EQ(info->QueryContract(contractKey<IDestroyable>()), static_cast<IDestroyable*>(info.info));
    EXPECT_EQ(info->QueryContract(contractKey<GDRV::IBasicEnumerator>()), nullptr);
    EXPECT_EQ(text(info->GetName()) + " " + info->GetVersion(), "Orlan.Sample 1.2.3");

    std::ostringstream walk;
    walk << "credentials" << onlyProperties(info->GetCredentials()) << "\n";
    walk << "videoCodecs" << each(info->GetVideoCodecs(), [](P::IVideoCodecInfo* c) {
        return std::string(c->GetName()) + properties(c->GetProperties());
    }) << "\n";
    walk << "videoSources" << onlyProperties(info->GetVideoSources()) << "\n";
    walk << "streamings" << each(info->GetVideoStreamings(), [](P::IVideoStreamingInfo* s) {
        return each(s->GetCodecs(), [](P::IVideoCodecInfo* c) { return std::string(c->GetName()); }) +
               " default=" + (s->GetDefaultCodec() ? s->GetDefaultCodec()->GetName() : "(null)") +
               each(s->GetPictures(),
                    [](P::IPictureInfo* p) {
                        std::string fps;
                        P::IIntEnumerator* f = p->GetFpsValues();
                        while (f->MoveNext())
                            fps += std::to_string(f->GetCurrent()) + ",";
                        return fps + " default=" + std::to_string(p->GetDefaultFps()) +
                               " range<=" + std::to_string(p->GetFpsRange()->maximum) +
                               each(p->GetResolutions(), [](P::IResolution* r) { return std::string(r->GetValue()); }) +
                               " res=" + (p->GetDefaultResolution() ? p->GetDefaultResolution()->GetName() : "(null)");
                    }) +
               " picture=" + (s->GetDefaultPicture() ? "yes" : "no") + properties(s->GetProperties());
    }) << "\n";
    walk << "audioCodecs" << each(info->GetAudioCodecs(), [](P::ICodecInfo* c) {
        return std::string(c->GetName()) + properties(c->GetProperties());
    }) << "\n";
    auto audio = [](P::IAudioStreamInfo* a) {
        return each(a->GetCodecs(), [](P::ICodecInfo* c) { return std::string(c->GetName()); }) +
               " default=" + (a->GetDefaultCodec() ? a->GetDefaultCodec()->GetName() : "(null)") +
               properties(a->GetProperties());
    };
    walk << "audioSources" << each(info->GetAudioSources(), audio) << "\n";
    walk << "audioDestinations" << each(info->GetAudioDestinations(), audio) << "\n";
    walk << "redirections" << onlyProperties(info->GetAudioRedirections()) << "\n";
    walk << "serial" << onlyProperties(info->GetSerialPorts()) << "\n";
    walk << "telemetries" << onlyProperties(info->GetTelemetries()) << "\n";
    walk << "io" << onlyProperties(info->GetIODevices()) << "\n";
    walk << "storages" << onlyProperties(info->GetEmbeddedStorages()) << "\n";
    walk << "text" << onlyProperties(info->GetTextEventSources()) << "\n";
    walk << "detectors" << detectors(info->GetDetectors()) << "\n";
    walk << "devices" << each(info->GetDevices(), [&](P::IDeviceInfo* d) {
        return std::string(d->GetType()) +
               each(d->GetModels(),
                    [](P::IModelInfo* m) {
                        std::string firmwares;
                        P::IStringEnumerator* f = m->GetFirmwares();
                        while (f->MoveNext())
                            firmwares += std::string(f->GetCurrent()) + ",";
                        return std::string(m->GetBrand()) + "/" + m->GetName() + "/" + firmwares +
                               (m->IsObsolete() ? " obsolete" : "");
                    }) +
               " cred" + properties(d->GetCredentials()) +
               each(d->GetVideoSources(),
                    [](P::IVideoSourceRef* v) {
                        return std::string(v->GetId()) + " default=" + (v->GetDefaultVideoStreaming() ? "yes" : "no") +
                               " streamings=" + std::to_string([&] {
                                   int n = 0;
                                   for (auto* e = v->GetVideoStreamings(); e->MoveNext();)
                                       ++n;
                                   return n;
                               }()) +
                               " " + detectors(v->GetDetectors());
                    }) +
               " tele" + onlyProperties(d->GetTelemetries()) + " asrc" + each(d->GetAudioSources(), audio) + " adst" +
               each(d->GetAudioDestinations(), audio) + " redir" + onlyProperties(d->GetAudioRedirections()) +
               " serial" + onlyProperties(d->GetSerialPorts()) + " io" + onlyProperties(d->GetIODevices()) +
               " storage" + properties(d->GetEmbeddedStorage()) + " text" + onlyProperties(d->GetTextEventSources()) +
               " units" + unitRefs(d->GetUnits()) + " own" + properties(d->GetProperties());
    }) << "\n";
    walk << "engines" << each(info->GetDetectorEngines(), [](P::IDetectorEngineInfo* e) {
        return detectors(e->GetDetectors()) + properties(e->GetProperties()) +
               each(e->GetVisualElements(), [](P::IVisualElement* v) { return std::to_string(v->GetGeometryType()); });
    }) << "\n";
    walk << "units" << each(info->GetUnits(), [](P::IUnitInfo* u) {
        return std::string(u->GetId()) + " " + u->GetType() + " " + u->GetName() + " " + u->GetImage() +
               " vis=" + text(u->GetDefaultVisualisationId()) + properties(u->GetProperties()) +
               each(u->GetOperations(), [](P::IOperation* o) { return std::string(o->GetId()); }) +
               each(u->GetEvents(), [](P::IEvent* e) { return std::string(e->GetId()) + " " + e->GetType(); }) +
               each(u->GetVisualisations(), [](P::IVisualisationInfo* v) { return std::string(v->GetId()); });
    }) << "\n";
    walk << "visualisations" << each(info->GetVisualisations(), [](P::IVisualisationInfo* v) {
        P::IDefaultVisualisation* d = v->GetDefaultVisualisation();
        return std::string(v->GetId()) + " " + v->GetType() + " " + d->GetImage() + d->GetColor() +
               std::to_string(d->GetWidth()) + each(v->GetEventVisualisations(), [](P::IEventVisualisation* e) {
                   return std::string(e->GetEvent()) + " " + e->GetProcessingType() + " " +
                          std::to_string(e->GetWidth());
               });
    }) << "\n";

    EXPECT_EQ(walk.str(),
              "credentials[ user:6=admin]\n"
              "videoCodecs[H.264 profile:15=main][MJPEG]\n"
              "videoSources[ brightness:9=100 gamma:5 mirror:1]\n"
              "streamings[[H.264][MJPEG] default=H.264[ default=0 range<=30[720x480] res=D1][12,25, default=25 "
              "range<=0[720x576][352x288] res=D1] picture=yes gop:7=50][[MJPEG] default=MJPEG[ default=0 "
              "range<=15[320x240] res=QVGA] picture=yes]\n"
              "audioCodecs[G.711 law:13=mu]\n"
              "audioSources[[G.711] default=G.711 volume:8=2]\n"
              "audioDestinations[[G.711] default=G.711 gain:4]\n"
              "redirections[ enabled:1]\n"
              "serial[ baudRate:7=9600]\n"
              "telemetries[ presetCount:7=256 presetUrlBase:6=/ptz]\n"
              "io[ relayCount:7=2]\n"
              "storages[ firmwareFile:2=(null) folder:2=/mnt/sd]\n"
              "text[ codepages:16=utf-8;cp1251]\n"
              "detectors[motion max=-1[Area kind=0 sensitivity:7=5][(null) kind=2 mask22][alarm "
              "DetectorTwoPhaseEventType][tick DetectorPeriodicalEventType]]\n"
              "devices[ipDevice[Orlan/NV-100/1.0,1.1,][Orlan/NV-90/ obsolete] cred user:6=admin[vs default=yes "
              "streamings=2 [motion max=2[Area kind=0 sensitivity:7=5][(null) kind=2 mask22][alarm "
              "DetectorTwoPhaseEventType][tick DetectorPeriodicalEventType]]] tele[ presetCount:7=256 "
              "presetUrlBase:6=/ptz] asrc[[G.711] default=G.711 volume:8=2] adst[[G.711] default=G.711 gain:4] "
              "redir[ enabled:1] serial[ baudRate:7=9600] io[ relayCount:7=2] storage firmwareFile:2=(null) "
              "folder:2=/mnt/sd text[ codepages:16=utf-8;cp1251] units[camera 2147483647/1[lens 3/0]] own "
              "allowedConnectionsCount:7=4][nvr[Orlan/Рекордер-8/] cred tele asrc adst redir serial io storage "
              "text units own]\n"
              "engines[[motion max=-1[Area kind=0 sensitivity:7=5][(null) kind=2 mask22][alarm "
              "DetectorTwoPhaseEventType][tick DetectorPeriodicalEventType]] threads:7=2[0]]\n"
              "units[camera Camera Camera unit camera.png vis=cameraIcon zoom:7=1[reset][moved "
              "DetectorOnePhaseEventType][cameraIcon]][lens Lens Lens lens.png vis=(null)]\n"
              "visualisations[cameraIcon image camera.png0[moved blink 0]][track polyline #00FF002[alarm highlight "
              "3]]\n");
    EXPECT_TRUE(log.texts(LOG_LEVEL_ERROR).empty());
}

const char* const EDGES = R"(<?xml version="1.0" encoding="UTF-8"?>
<repository xmlns="http://schemas.orlan.example/3.0.0/types"
            xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" type="at:orlan30" version="3">
  <driver name="Edges" version="0.0.0">
    <videoCodec id="a" name="A"/>
    <videoCodec id="b" name="B"/>
    <videoSource id="v"><property id="p" xsi:type="PropertyIntType" value="0"/></videoSource>
    <videoStreaming id="s">
      <videoCodecRef id="b"/><videoCodecRef id="a" default="true"/><videoCodecRef id="b"/>
      <resolution name="QVGA" width="320" height="240" default="true">320x240</resolution>
      <fpsRange><min>1</min><max>15</max><default>10</default></fpsRange>
    </videoStreaming>
    <telemetry id="t1"><property id="p" xsi:type="PropertyIntType" value="1"/></telemetry>
    <telemetry id="t2"><property id="p" xsi:type="PropertyIntType" value="2"/></telemetry>
    <detector id="d" name="D">
      <property id="detectorsGroup" xsi:type="PropertyStringType" value="MotionDetector"/>
    </detector>
    <device>
      <model><brand>X</brand><name>One</name></model>
      <videoSourceRef id="v">
        <detectorRef id="d" maxCount="2"/><detectorRef id="d" maxCount="5"/>
      </videoSourceRef>
      <telemetryRef id="t1"/><telemetryRef id="t1"/>
      <property id="levels" xsi:type="PropertyIntEnumType">
        <value name="low">1</value><value>2</value><value name="high" default="true">3</value>
      </property>
    </device>
    <device>
      <model><brand>X</brand><name>Two</name></model>
      <telemetryRef id="t2"/>
      <unitRef id="u"><unitRef id="c1"/><unitRef id="c2"/></unitRef>
    </device>
    <unit id="c1" type="T" name="C1" image="c1.png"/>
    <unit id="c2" type="T" name="C2" image="c2.png"/>
    <unit id="u" type="T" name="U" image="u.png"/>
  </driver>
</repository>
)";

TEST(DriverInfo, EnumeratorsFollowTheCursorProtocol) {
    OrlanTest::TempFolder folder("driverinfo");
    const std::string path = folder.path() + "/edges.rep";
    std::ofstream(path) << EDGES;
    OrlanTest::RecordingLogger log;
    Owned info(createDriverInfo(path.c_str(), &log));
    ASSERT_EQ(text(info->GetName()), "Edges");
    EXPECT_EQ(text(info->GetVersion()), "");

    // Before, during and after a walk; a second getter call restarts it.
    P::IVideoCodecInfoEnumerator* codecs = info->GetVideoCodecs();
    EXPECT_EQ(codecs->GetCurrent(), nullptr);
    ASSERT_TRUE(codecs->MoveNext());
    P::IVideoCodecInfo* first = codecs->GetCurrent();
    EXPECT_EQ(codecs->GetCurrent(), first);
    EXPECT_STREQ(first->GetName(), "A");
    EXPECT_TRUE(codecs->MoveNext());
    EXPECT_FALSE(codecs->MoveNext());
    EXPECT_STREQ(codecs->GetCurrent()->GetName(), "B");
    EXPECT_EQ(info->GetVideoCodecs(), codecs);
    EXPECT_EQ(codecs->GetCurrent(), nullptr);
    codecs->MoveNext();
    codecs->Reset();
    EXPECT_EQ(codecs->GetCurrent(), nullptr);
    EXPECT_EQ(codecs->QueryContract(contractKey<P::IVideoCodecInfoEnumerator>()), codecs);
    EXPECT_EQ(codecs->QueryContract(contractKey<GDRV::IBasicEnumerator>()), nullptr);

    // References in file order, repeats kept; the default view apart.
    P::IVideoStreamingInfoEnumerator* streamings = info->GetVideoStreamings();
    ASSERT_TRUE(streamings->MoveNext());
    P::IVideoStreamingInfo* streaming = streamings->GetCurrent();
    EXPECT_EQ(each(streaming->GetCodecs(), [](P::IVideoCodecInfo* c) { return std::string(c->GetName()); }),
              "[B][A][B]");
    EXPECT_STREQ(streaming->GetDefaultCodec()->GetName(), "A");
    EXPECT_EQ(info->GetDetectorEngines()->MoveNext(), false);
    EXPECT_EQ(info->GetDetectorEngines()->GetCurrent(), nullptr);

    P::IDeviceInfoEnumerator* devices = info->GetDevices();
    ASSERT_TRUE(devices->MoveNext());
    P::IDeviceInfo* device = devices->GetCurrent();
    EXPECT_EQ(onlyProperties(device->GetTelemetries()), "[ p:7=1][ p:7=1]");
    EXPECT_FALSE(device->GetCredentials()->MoveNext());
    P::IVideoSourceRefEnumerator* sources = device->GetVideoSources();
    ASSERT_TRUE(sources->MoveNext());
    // A detector referenced twice counts as its last reference says, both times.
    EXPECT_EQ(detectors(sources->GetCurrent()->GetDetectors()), "[d max=5][d max=5]");
    EXPECT_EQ(detectors(info->GetDetectors()), "[d max=-1]");

    P::IPropertiesEnumerator* props = device->GetProperties();
    ASSERT_TRUE(props->MoveNext());
    P::IPropertyBase* levels = props->GetCurrent();
    EXPECT_EQ(levels->GetType(), P::KIND_INT_ENUM);
    std::string names;
    for (P::IStringEnumerator* n = levels->GetValueNames(); n->MoveNext();)
        names += text(n->GetCurrent()) + ",";
    EXPECT_EQ(names, "low,(null),high,");
    EXPECT_EQ(levels->GetIntDefault(-1), 3);
    EXPECT_EQ(levels->GetDoubleValues(), nullptr);
    EXPECT_EQ(levels->GetIntValue(-1), -1);
    EXPECT_EQ(levels->GetDoubleValue(2.5), 2.5);
    EXPECT_EQ(levels->GetStringValue(), nullptr);
    EXPECT_STREQ(levels->GetName(), "");

    // The second device shows only its own references.
    ASSERT_TRUE(devices->MoveNext());
    EXPECT_EQ(device, devices->GetCurrent());
    EXPECT_EQ(onlyProperties(device->GetTelemetries()), "[ p:7=2]");
    P::IUnitRef::IEnumerator* units = device->GetUnits();
    ASSERT_TRUE(units->MoveNext());
    P::IUnitRef* unit = units->GetCurrent();
    P::IUnitRef::IEnumerator* children = unit->GetUnitRefs();
    ASSERT_TRUE(children->MoveNext());
    P::IUnitRef::IEnumerator* again = unit->GetUnitRefs();
    ASSERT_TRUE(again->MoveNext());
    EXPECT_STREQ(again->GetCurrent()->GetId(), "c1");
    EXPECT_EQ(log.texts(LOG_LEVEL_ERROR), std::vector<std::string>());
}

TEST(DriverInfo, AMissingFileGivesAnEmptyObjectAndOneError) {
    OrlanTest::RecordingLogger log;
    Owned info(createDriverInfo("/nonexistent/driver.rep", &log));
    EXPECT_STREQ(info->GetName(), "");
    EXPECT_FALSE(info->GetDevices()->MoveNext());
    EXPECT_EQ(log.count("The repository will not load: /nonexistent/driver.rep"), 1u);
    Owned quiet(createDriverInfo("/nonexistent/driver.rep", nullptr));
    EXPECT_STREQ(quiet->GetName(), "");
}

} // namespace
} // namespace HubTest
