#include "RepositoryHolder.h"

#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "TestPaths.h"

namespace {

using QRN8::Utility::RepositoryHolder;

const std::string DATA = TestPaths::driverbaseTestData();

TEST(RepositoryHolder, FolderAndFileJoinWithOneSeparator) {
    for (const std::string& folder : {DATA, DATA + "/"}) {
        RepositoryHolder holder("models.rep", "Orlan.Models");
        EXPECT_TRUE(holder.init(folder.c_str(), nullptr)) << folder;
        EXPECT_FALSE(holder.isEmpty());
    }
    RepositoryHolder wholePath("", "Orlan.Models");
    EXPECT_TRUE(wholePath.init((DATA + "/models.rep").c_str(), nullptr));
    EXPECT_STREQ(wholePath.repoName(), "");
    EXPECT_STREQ(wholePath.driverName(), "Orlan.Models");
}

struct ModelCase {
    bool skipObsolete;
    const char* model;
    const char* firmware;
    bool known;
};

TEST(RepositoryHolder, KnownModels) {
    RepositoryHolder holder("models.rep", "Orlan.Models");
    ASSERT_TRUE(holder.init(DATA.c_str(), nullptr));
    const ModelCase cases[] = {
        {false, "CAM-OLD", nullptr, true}, {true, "CAM-OLD", nullptr, false}, {false, "cam-1", nullptr, false},
        {false, "CAM-1 ", nullptr, false}, {false, "CAM-1", "2.0", true},     {false, "CAM-1", "3.0", false},
        {false, "CAM-1", "", true},        {false, "CAM-2", "", false},       {false, "CAM-2", nullptr, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holder.isKnownModel(c.skipObsolete, c.model, c.firmware), c.known)
            << c.model << "/" << (c.firmware ? c.firmware : "null") << " skip=" << c.skipObsolete;
}

// The device type is the first, in file order, whose entries findDeviceInfo accepts.
TEST(RepositoryHolder, FindsTheDeviceTypeOfAModel) {
    RepositoryHolder holder("models.rep", "Orlan.Models");
    ASSERT_TRUE(holder.init(DATA.c_str(), nullptr));
    const auto& types = holder.driverInfo().devices;
    const struct {
        const char* model;
        const char* firmware;
        bool skipObsolete;
        int type; // -1: none
    } cases[] = {{"CAM-1", nullptr, false, 0},   {"CAM-1", "2.0", false, 1},  {"CAM-OLD", nullptr, false, 0},
                 {"CAM-OLD", nullptr, true, -1}, {"CAM-2", "1.0", false, -1}, {"cam-2", nullptr, false, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const QRN8::GDRV::DeviceInfo* found =
            QRN8::Utility::findDeviceType(holder.driverInfo(), c.model, c.firmware, c.skipObsolete);
        EXPECT_EQ(found, c.type < 0 ? nullptr : &types[static_cast<std::size_t>(c.type)]);
    }
}

TEST(RepositoryHolder, FailedInitWarnsOnceAndCopiesKeepTheirDescription) {
    RepositoryHolder empty("models.rep", "Orlan.Models");
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isKnownModel(false, "CAM-1", nullptr));

    RepositoryHolder holder("models.rep", "Orlan.Models");
    ASSERT_TRUE(holder.init(DATA.c_str(), nullptr));
    RepositoryHolder copy(holder);
    holder = RepositoryHolder("missing.rep", "Orlan.Missing");

    OrlanTest::RecordingLogger log(2);
    EXPECT_FALSE(holder.init(DATA.c_str(), &log));
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 2);
    EXPECT_EQ(entries[0].function, "QRN8::Utility::RepositoryHolder::init");
    EXPECT_EQ(entries[0].text, " Cannot load 'missing.rep' from driver Orlan.Missing");
    EXPECT_FALSE(holder.init(DATA.c_str(), nullptr));
    OrlanTest::RecordingLogger quiet(3);
    EXPECT_FALSE(holder.init(DATA.c_str(), &quiet));
    EXPECT_TRUE(quiet.entries().empty());

    EXPECT_TRUE(copy.isKnownModel(false, "CAM-2", nullptr));
}

} // namespace
