#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/EventCollectors.h"
#include "host/Targets.h"

using namespace QRN8;
using namespace QRN8::Analytics;

namespace {

// A target list the way a module fills one.
ITargetEnumeratorAdjuster* makeList() {
    return new Framework::TargetEnumeratorAdjuster(40);
}

ITargetAdjuster* addTarget(ITargetEnumeratorAdjuster* list, std::uint32_t id, ETargetState state,
                           RectangleF rectangle) {
    ITargetAdjuster* target = list->AddTarget(id);
    target->SetState(state);
    target->SetRectangle(&rectangle);
    return target;
}

std::string objectsText(const BaseEventArgsAdjuster& collector) {
    Json::Value array(Json::arrayValue);
    for (const auto& object : collector.objects)
        array.append(object);
    return WriteMetadata(array);
}

} // namespace

TEST(TargetProperties, ReadBackByTypeWithTheirResultCodes) {
    Framework::TargetAdjuster target(7);
    EXPECT_EQ(0, target.SetValue("ObjectClass", "Face"));
    char buffer[8] = {};
    std::uint32_t size = 4;
    EXPECT_EQ(11, target.GetValue("ObjectClass", buffer, &size));
    EXPECT_EQ(5u, size);
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ(0, target.GetValue("ObjectClass", buffer, &size));
    EXPECT_STREQ("Face", buffer);
    EXPECT_EQ(10, target.GetValue("ObjectClass", buffer, nullptr));

    EXPECT_EQ(0, target.SetValue("ObjectClass", std::int32_t(3)));
    std::int32_t number = 0;
    double real = 0;
    bool flag = false;
    size = sizeof buffer;
    const struct {
        std::int32_t expected;
        std::int32_t actual;
    } cases[] = {
        {7, target.GetValue("ObjectClass", buffer, &size)},
        {0, target.GetValue("ObjectClass", &number)},
        {7, target.GetValue("ObjectClass", &real)},
        {7, target.GetValue("ObjectClass", &flag)},
        {5, target.GetValue("Missing", &number)},
        {10, target.GetValue(nullptr, &number)},
        {10, target.GetValue("ObjectClass", static_cast<std::int32_t*>(nullptr))},
        {10, target.SetValue(nullptr, true)},
        {10, target.SetValue("Name", static_cast<const char*>(nullptr))},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].expected, cases[i].actual) << "case " << i;
    EXPECT_EQ(3, number);
}

TEST(Targets, KeepStateAndRectangleOnlyWhenValid) {
    Framework::TargetAdjuster target(1);
    ETargetState state;
    RectangleF rectangle;
    EXPECT_EQ(9, target.GetState(&state));
    EXPECT_EQ(9, target.GetGeometry(&rectangle));
    EXPECT_EQ(0, target.SetState(APPEARED));
    EXPECT_EQ(6, target.SetState(static_cast<ETargetState>(4)));
    EXPECT_EQ(6, target.SetState(static_cast<ETargetState>(-1)));
    EXPECT_EQ(0, target.GetState(&state));
    EXPECT_EQ(APPEARED, state);
    EXPECT_EQ(10, target.GetState(nullptr));

    RectangleF good{0.5, 0.0, 1.0, 1.0};
    EXPECT_EQ(0, target.SetRectangle(&good));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (RectangleF bad :
         {RectangleF{-0.01, 0, 0, 0}, RectangleF{0, 1.01, 0, 0}, RectangleF{0, 0, nan, 0}, RectangleF{0, 0, 0, inf}})
        EXPECT_EQ(6, target.SetRectangle(&bad));
    EXPECT_EQ(0, target.GetGeometry(&rectangle));
    EXPECT_EQ(1.0, rectangle.width);
    EXPECT_EQ(&target, target.QueryContract("N4QRN89Analytics15ITargetAdjusterE"));
    EXPECT_EQ(static_cast<ISyncAdjuster*>(&target), target.QueryContract("N4QRN813ISyncAdjusterE"));
}

TEST(TargetLists, EnumerateInOrderAndRestartOnAdd) {
    ITargetEnumeratorAdjuster* list = makeList();
    EXPECT_EQ(nullptr, list->GetCurrent());
    EXPECT_FALSE(list->MoveNext());
    ITargetAdjuster* first = list->AddTarget(7);
    ITargetAdjuster* second = list->AddTarget(7);
    EXPECT_NE(first, second);
    ASSERT_TRUE(list->MoveNext());
    list->AddTarget(9);
    ASSERT_TRUE(list->MoveNext());
    EXPECT_EQ(static_cast<ITarget*>(first), list->GetCurrent());
    ASSERT_TRUE(list->MoveNext());
    ASSERT_TRUE(list->MoveNext());
    EXPECT_FALSE(list->MoveNext());
    EXPECT_EQ(9u, list->GetCurrent()->GetId());
    EXPECT_STREQ("TargetList", list->GetFormatName());
    EXPECT_EQ(7, list->GetBufferType());
    EXPECT_EQ(40u, list->GetTimestamp());
    list->Destroy();
}

TEST(Collectors, TurnTrackerTargetsIntoMetadataObjects) {
    const struct {
        const char* name;
        std::function<void(ITargetEnumeratorAdjuster*)> fill;
        std::int32_t result;
        const char* objects;
    } cases[] = {
        {"empty list", [](ITargetEnumeratorAdjuster*) {}, 0, "[]"},
        {"two targets, a face kept",
         [](ITargetEnumeratorAdjuster* list) {
             addTarget(list, 12, APPEARED, {0.125, 0.5, 0.1, 0.3});
             static_cast<ISyncAdjuster*>(addTarget(list, 15, NORMAL, {0.7, 0.0, 0.25, 1.0}))
                 ->SetValue("ObjectClass", "Face");
         },
         0, R"([{"id":12,"rect":[0.125,0.5,0.1,0.3]},{"id":15,"rect":[0.7,0.0,0.25,1.0]}])"},
        {"gone targets give nothing",
         [](ITargetEnumeratorAdjuster* list) {
             addTarget(list, 1, DISAPPEARED, {0, 0, 1, 1});
             addTarget(list, 2, REVOKED, {0, 0, 1, 1});
         },
         0, "[]"},
        {"third target without rectangle",
         [](ITargetEnumeratorAdjuster* list) {
             addTarget(list, 1, NORMAL, {0.123456, 0, 1, 1});
             addTarget(list, 2, NORMAL, {0.000123456, 0, 1, 1});
             list->AddTarget(3)->SetState(DISAPPEARED);
             addTarget(list, 4, NORMAL, {0, 0, 1, 1});
         },
         10, R"([{"id":1,"rect":[0.123,0.0,1.0,1.0]},{"id":2,"rect":[0.000123,0.0,1.0,1.0]}])"},
        {"no state",
         [](ITargetEnumeratorAdjuster* list) {
             RectangleF r{0, 0, 1, 1};
             list->AddTarget(1)->SetRectangle(&r);
         },
         10, "[]"},
    };
    for (const auto& c : cases) {
        AppDataArgsAdjuster collector("TargetList", 40);
        ITargetEnumeratorAdjuster* list = makeList();
        c.fill(list);
        EXPECT_EQ(c.result, collector.SetMultimediaBuffer("TargetList", list)) << c.name;
        EXPECT_EQ(c.objects, objectsText(collector)) << c.name;
    }
}

TEST(Collectors, TurnSkeletonsIntoKeyPointObjects) {
    BoneEventArgsAdjuster collector("HumanBoneTargetList", 40);
    EXPECT_EQ(18u, collector.keyPointNames.size());
    EXPECT_EQ("leftEar", collector.keyPointNames.back());
    ITargetEnumeratorAdjuster* list = makeList();
    auto* values = static_cast<ISyncAdjuster*>(list->AddTarget(5));
    values->SetValue("Width", std::int32_t(30));
    values->SetValue("Height", std::int32_t(90));
    values->SetValue("nose_X", 0.5);
    values->SetValue("nose_Y", 0.25);
    values->SetValue("neck_X", 0.5);
    EXPECT_EQ(0, collector.SetMultimediaBuffer("HumanBoneTargetList", list));
    EXPECT_EQ(R"([{"height":90,"id":5,"nose":[0.5,0.25],"width":30}])", objectsText(collector));

    ITargetEnumeratorAdjuster* bare = makeList();
    values = static_cast<ISyncAdjuster*>(bare->AddTarget(6));
    values->SetValue("Width", std::int32_t(1));
    values->SetValue("Height", std::int32_t(1));
    EXPECT_EQ(10, collector.SetMultimediaBuffer("HumanBoneTargetList", bare));
    EXPECT_EQ(2u, collector.objects.size());
    ITargetEnumeratorAdjuster* noSize = makeList();
    noSize->AddTarget(7);
    EXPECT_EQ(10, collector.SetMultimediaBuffer("HumanBoneTargetList", noSize));
}

TEST(Collectors, RefuseWhatIsNotATargetList) {
    struct Buffer : MFF::IMultimediaBuffer {
        bool* destroyed;
        explicit Buffer(bool* destroyed) : destroyed(destroyed) {}
        const void* QueryConstContract(const char*) const override { return nullptr; }
        QRN8_QUERY_CONTRACT_FORWARD
        std::uint64_t GetTimestamp() override { return 0; }
        const char* GetFormatName() override { return "X"; }
        std::int32_t GetBufferType() override { return 1; }
        void Destroy() override {
            *destroyed = true;
            delete this;
        }
    };
    AppDataArgsAdjuster collector("TargetList", 1);
    bool destroyed = false;
    EXPECT_EQ(10, collector.SetMultimediaBuffer("TargetList", new Buffer(&destroyed)));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(10, collector.SetMultimediaBuffer("TargetList", nullptr));
    EXPECT_EQ(0, collector.SetValue("DetectorsGroup", "a,b"));
    EXPECT_EQ(10, collector.SetUInt64Value(1));
    EXPECT_EQ(10, collector.SetMask("m", nullptr));
    EXPECT_EQ(&collector, collector.QueryContract("N4QRN89Analytics18IEventArgsAdjusterE"));
}
