#include <gtest/gtest.h>

#include <cstring>

#include "TargetAdjuster.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using QRN8::Analytics::ETargetState;

TEST(TargetEnumeratorAdjuster, VisitsTargetsInTheOrderAdded) {
    auto* list = new TargetEnumeratorAdjuster(1234);
    EXPECT_EQ(list->GetCurrent(), nullptr);
    EXPECT_FALSE(list->MoveNext());
    Analytics::ITargetAdjuster* first = list->AddTarget(7);
    list->AddTarget(8);
    list->AddTarget(9);
    EXPECT_EQ(first->GetId(), 7u); // still valid after further additions
    for (unsigned int id : {7u, 8u, 9u}) {
        ASSERT_TRUE(list->MoveNext());
        EXPECT_EQ(list->GetCurrent()->GetId(), id);
    }
    EXPECT_FALSE(list->MoveNext());
    EXPECT_EQ(list->GetCurrent()->GetId(), 9u);
    list->Reset();
    EXPECT_EQ(list->GetCurrent(), nullptr);
    EXPECT_EQ(list->GetTimeStamp(), 1234u);
    EXPECT_STREQ(list->GetName(), "TargetEnumeratorAdjuster");
    EXPECT_EQ(list->GetBufferType(), 7);
    struct Case {
        const char* key;
        bool answered;
    } keys[] = {{contractKey<Analytics::ITargetEnumeratorAdjuster>(), true},
                {contractKey<Analytics::ITargetEnumerator>(), true},
                {contractKey<MFF::IMultimediaBuffer>(), true},
                {contractKey<IContract>(), true},
                {contractKey<MFF::ICompressedBuffer>(), false}};
    for (const Case& c : keys)
        EXPECT_EQ(list->QueryContract(c.key) != nullptr, c.answered) << c.key;
    list->Destroy();
}

TEST(TargetAdjuster, KeepsTheFirstValueOfEveryNameAndReadsOnlyItsType) {
    TargetAdjuster target(1);
    EXPECT_EQ(target.SetValue("n", 3), 0);
    EXPECT_EQ(target.SetValue("n", 4.5), 1);
    EXPECT_EQ(target.SetValue(nullptr, 1), 1);
    EXPECT_EQ(target.SetValue("flag", true), 0);
    EXPECT_EQ(target.SetValue("ratio", 0.25), 0);
    int integer = 0;
    double real = 0;
    bool flag = false;
    EXPECT_EQ(target.GetValue("n", &real), 1);
    EXPECT_EQ(target.GetValue("n", &integer), 0);
    EXPECT_EQ(integer, 3);
    EXPECT_EQ(target.GetValue("flag", &flag), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(target.GetValue("ratio", &real), 0);
    EXPECT_EQ(real, 0.25);
    EXPECT_EQ(target.GetValue("absent", &integer), 1);
    EXPECT_EQ(target.GetValue("n", static_cast<int*>(nullptr)), 1);

    ETargetState state = Analytics::TARGET_STATE_REVOKED;
    EXPECT_EQ(target.GetState(&state), 0);
    EXPECT_EQ(state, Analytics::TARGET_STATE_NORMAL);
    EXPECT_EQ(target.SetState(Analytics::TARGET_STATE_APPEARED), 0);
    EXPECT_EQ(target.GetState(&state), 0);
    EXPECT_EQ(state, Analytics::TARGET_STATE_APPEARED);
    RectangleF rectangle;
    EXPECT_EQ(target.GetRectangle(&rectangle), 1);
    EXPECT_EQ(target.SetRectangle(RectangleF{0.1, 0.2, 0.3, 0.4}), 0);
    EXPECT_EQ(target.GetRectangle(&rectangle), 0);
    EXPECT_EQ(rectangle.height, 0.4);
    EXPECT_EQ(target.GetRectangle(nullptr), 1);

    EXPECT_EQ(target.QueryContract(contractKey<ISyncAdjuster>()), static_cast<ISyncAdjuster*>(&target));
    EXPECT_EQ(target.QueryContract(contractKey<IPropertiesGetter>()),
              static_cast<Analytics::ITargetAdjuster*>(&target));
    EXPECT_EQ(target.QueryContract(contractKey<MFF::IMultimediaBuffer>()), nullptr);
}

TEST(TargetAdjuster, TextPropertiesKeepTheirTextWithSizeNegotiation) {
    TargetAdjuster target(1);
    target.SetValue("label", "person");
    target.SetValue("count", 2);
    struct Case {
        const char* name;
        unsigned int capacity; // 0: null buffer
        long result;
        unsigned int size;
        const char* text; // what the buffer holds afterwards
    } cases[] = {
        {"label", 16, 0, 7, "person"}, {"label", 7, 0, 7, "person"}, {"label", 6, 1, 7, "xxxxxxxxx"},
        {"label", 0, 1, 7, nullptr},   {"count", 16, 0, 1, ""},      {"absent", 16, 1, 16, "xxxxxxxxx"},
    };
    for (const Case& c : cases) {
        char buffer[17] = "xxxxxxxxx";
        unsigned int size = c.capacity ? c.capacity : 16;
        EXPECT_EQ(target.GetValue(c.name, c.capacity ? buffer : nullptr, &size), c.result) << c.name << c.capacity;
        EXPECT_EQ(size, c.size) << c.name << c.capacity;
        if (c.text) {
            EXPECT_STREQ(buffer, c.text) << c.name << c.capacity;
        }
    }
    EXPECT_EQ(target.GetValue("label", static_cast<char*>(nullptr), nullptr), 1);
}

} // namespace
