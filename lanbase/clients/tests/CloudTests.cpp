// The cloud layer: request names, the built-in protocol, and the process-wide
// holder with the test protocol libraries. The holder and the libraries are
// once per process, so every holder test runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/make_shared.hpp>

#include "AsyncMultiRequest.h"
#include "CloudServices.h"
#include "HttpPeers.h"
#include "Library.h"
#include "NetworkNamespace.h"
#include "RecordingLogger.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "TestPaths.h"

using CloudServices::ICloudProtocol;
using CloudServices::ProtocolHolder;
using OrlanTest::RecordingLogger;

namespace {

struct Counters {
    int initializes = -1;
    int protocols = -1;
    int destroys = -1;
};

// What the loaded test library counted; the path opens the one already loaded.
Counters countersOf(const std::string& library) {
    QRN8::Library again;
    Counters counters;
    if (!again.load(library, true))
        return counters;
    auto read = reinterpret_cast<void (*)(int*, int*, int*)>(again.getProcAddress("testCounters"));
    if (read)
        read(&counters.initializes, &counters.protocols, &counters.destroys);
    return counters;
}

// Runs the body in a new process, this test alone: the holder's folder and
// the loaded libraries are the process's.
template <class Body> void isolated(Body body) {
    if (std::getenv("ORLAN_ISOLATED_CHILD")) {
        body();
        return;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const OrlanTest::ScopedEnvironment child("ORLAN_ISOLATED_CHILD", "1");
    const OrlanTest::CommandResult result = OrlanTest::runCommand(
        {"/proc/self/exe", std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
    EXPECT_EQ(0, result.status) << result.output;
}

} // namespace

TEST(CloudRequestNames, BothWaysForTheFourMethods) {
    const std::pair<const char*, int> rows[] = {{"GET", 1}, {"POST", 2}, {"PUT", 3},   {"DELETE", 4},
                                                {"get", 0}, {"", 0},     {"PATCH", 0}, {"GET ", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(row.second, CloudServices::GetRequestType(row.first));
        if (row.second != 0) {
            EXPECT_EQ(row.first, CloudServices::GetRequestName(CloudServices::RequestType(row.second)));
        }
    }
    for (int value : {0, 5, 6, 7}) {
        EXPECT_EQ("", CloudServices::GetRequestName(CloudServices::RequestType(value)));
    }
}

TEST(CloudDefaultProtocol, OneSessionPerExactText) {
    boost::shared_ptr<ICloudProtocol> protocol(new CloudServices::DefaultProtocol(),
                                               QRN8::CheckedDestroy<ICloudProtocol>());
    EXPECT_EQ("base", protocol->GetName());
    auto first = protocol->GetSessionInfo("127.0.0.1:80:Bob:pw");
    EXPECT_EQ(first, protocol->GetSessionInfo("127.0.0.1:80:Bob:pw"));
    EXPECT_NE(first, protocol->GetSessionInfo("127.0.0.1:80:bob:pw"));
    EXPECT_EQ(first->GetConnection(8080)->endpoint, first->GetConnection(0)->endpoint);
}

TEST(CloudProtocolThreads, SessionsAndAcquisitionsFromSeveralThreads) {
    isolated([] {
        boost::shared_ptr<ICloudProtocol> protocol(new CloudServices::DefaultProtocol(),
                                                   QRN8::CheckedDestroy<ICloudProtocol>());
        ProtocolHolder& holder = ProtocolHolder::GetProtocolHolder(nullptr, TestPaths::goodProtocols());
        std::vector<boost::shared_ptr<CloudServices::ISession>> sessions(8);
        std::vector<std::string> names(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) {
                    sessions[t] = protocol->GetSessionInfo("127.0.0.1:80:a:b");
                    boost::shared_ptr<ICloudProtocol> held = holder.AcquireProtocol(t % 2 ? "KLD" : "base");
                    names[t] = held->GetName();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < 8; ++t) {
            EXPECT_EQ(sessions[0], sessions[t]);
            EXPECT_EQ(t % 2 ? "kld" : "base", names[t]);
        }
    });
}

TEST(CloudProtocolHolder, LoadsTheLibraryByWordAndSendsABatchThroughItsSession) {
    isolated([] {
        const std::vector<OrlanTest::HttpUser> users = {{"bob", "secret"}};
        OrlanTest::LighttpdPeer server(users);
        // The libraries with the device table in a folder of the test's own.
        OrlanTest::TempFolder folder("protocols");
        for (const char* library : {"KLD.dll", "EZVIZ.dll"})
            std::filesystem::copy_file(std::string(TestPaths::goodProtocols()) + "/" + library, folder.file(library));
        folder.write("devices.txt", "cam1 127.0.0.1:" + std::to_string(server.port()) + ":bob:secret\n");
        RecordingLogger logger;
        ProtocolHolder& holder = ProtocolHolder::GetProtocolHolder(&logger, folder.path().c_str());
        boost::shared_ptr<ICloudProtocol> protocol = holder.AcquireProtocol("KLD");
        ASSERT_TRUE(protocol);
        EXPECT_EQ("kld", protocol->GetName());
        EXPECT_EQ(protocol, holder.AcquireProtocol("kld"));
        EXPECT_EQ(protocol, holder.AcquireProtocol("kLd"));
        EXPECT_TRUE(logger.contains(" SDK method 'initialize("));
        EXPECT_TRUE(logger.contains(" SDK method 'getProtocol()' is calling"));
        EXPECT_EQ("ezviz", holder.AcquireProtocol("EZVIZ")->GetName());

        boost::asio::io_context io;
        auto batch = boost::make_shared<QRN8::Utility::AsyncMultiRequest>(io, protocol->GetSessionInfo("cam1"), &logger,
                                                                          false, false);
        std::vector<int> statuses;
        const auto record = [&statuses](const boost::system::error_code&, const std::vector<char>&,
                                        const QRN8::http::HttpResponse& response) {
            statuses.push_back(response.code());
        };
        const QRN8::Utility::AsyncMultiRequest::Pause none = boost::posix_time::milliseconds(0);
        batch->addGetRequest("/digest/upload.cgi", none, record);
        batch->addPostRequest("/digest/upload.cgi", "posted", none, record);
        batch->addPutRequest("/digest/upload.cgi", "put", none, record);
        batch->addRequest(QRN8::Utility::requestInfo("/digest/upload.cgi", 3, "", QRN8::http::HttpHeaders(), record),
                          none);
        std::vector<long> results;
        batch->start([&results](long result) { results.push_back(result); });
        io.run();
        EXPECT_EQ((std::vector<int>{200, 200, 200, 200}), statuses);
        EXPECT_EQ((std::vector<long>{0}), results);
    });
}

TEST(CloudProtocolHolder, ReleaseDestroysOnceAndTheNextAcquisitionAsksTheLibraryAgain) {
    isolated([] {
        ProtocolHolder& holder = ProtocolHolder::GetProtocolHolder(nullptr, TestPaths::goodProtocols());
        const std::string library = std::string(TestPaths::goodProtocols()) + "/KLD.dll";
        // Released as soon as it is made.
        holder.AcquireProtocol("kld");
        Counters counters = countersOf(library);
        EXPECT_EQ(1, counters.destroys);
        boost::shared_ptr<ICloudProtocol> second = holder.AcquireProtocol("kld");
        counters = countersOf(library);
        EXPECT_EQ(1, counters.initializes);
        EXPECT_EQ(2, counters.protocols);
        EXPECT_EQ(1, counters.destroys);
        second.reset();
        EXPECT_EQ(2, countersOf(library).destroys);
    });
}

TEST(CloudProtocolHolder, WordsWithoutALibraryShareTheBaseProtocolWhileHeld) {
    isolated([] {
        ProtocolHolder& holder = ProtocolHolder::GetProtocolHolder(nullptr, TestPaths::goodProtocols());
        boost::shared_ptr<ICloudProtocol> base = holder.AcquireProtocol("base");
        EXPECT_EQ("base", base->GetName());
        EXPECT_EQ(base, holder.AcquireProtocol("BASE"));
        boost::shared_ptr<ICloudProtocol> other = holder.AcquireProtocol("unknown");
        EXPECT_EQ("base", other->GetName());
        EXPECT_NE(base, other);
        EXPECT_NE(base, holder.AcquireProtocol(""));
        EXPECT_NE(base, holder.AcquireProtocol(nullptr));
        EXPECT_EQ(base, holder.AcquireProtocol("base"));
    });
}

TEST(CloudProtocolHolder, MissingLibraryFallsBackToBaseAndIsTriedAgain) {
    isolated([] {
        OrlanTest::TempFolder empty("protocols");
        RecordingLogger logger;
        ProtocolHolder& holder = ProtocolHolder::GetProtocolHolder(&logger, empty.path().c_str());
        EXPECT_EQ("base", holder.AcquireProtocol("kld")->GetName());
        const std::vector<std::string> errors = logger.texts(QRN8::LOG_LEVEL_ERROR);
        ASSERT_EQ(1u, errors.size());
        EXPECT_NE(std::string::npos,
                  errors[0].find("Failed to load potocol: Can`t load " + empty.path() + "/KLD.dll, error = error "));
        EXPECT_NE(std::string::npos, errors[0].find("No such file or directory"));
        holder.AcquireProtocol("kld");
        EXPECT_EQ(2u, logger.count("Failed to load potocol: "));
    });
}

TEST(CloudProtocolHolder, LibraryWithoutFinalizeIsRefused) {
    isolated([] {
        RecordingLogger logger;
        ProtocolHolder& holder = ProtocolHolder::GetProtocolHolder(&logger, TestPaths::noFinalizeProtocols());
        EXPECT_EQ("base", holder.AcquireProtocol("kld")->GetName());
        EXPECT_TRUE(logger.contains("Failed to load potocol: Cannot get dll procedure finalize"));
        // EZVIZ.dll has no finalize and needs none.
        EXPECT_EQ("ezviz", holder.AcquireProtocol("ezviz")->GetName());
    });
}

TEST(CloudProtocolHolder, NoProtocolUntilTheSecondInitialize) {
    isolated([] {
        ProtocolHolder& holder = ProtocolHolder::GetProtocolHolder(nullptr, TestPaths::lazyProtocols());
        EXPECT_EQ("kld", holder.AcquireProtocol("kld")->GetName());
        const Counters counters = countersOf(std::string(TestPaths::lazyProtocols()) + "/KLD.dll");
        EXPECT_EQ(2, counters.initializes);
        EXPECT_EQ(1, counters.protocols);
    });
}

TEST(CloudProtocolHolder, ProtocolIsRegisteredByTheNameItReports) {
    isolated([] {
        ProtocolHolder& holder = ProtocolHolder::GetProtocolHolder(nullptr, TestPaths::renamedProtocols());
        boost::shared_ptr<ICloudProtocol> first = holder.AcquireProtocol("kld");
        EXPECT_EQ("kld-renamed", first->GetName());
        boost::shared_ptr<ICloudProtocol> second = holder.AcquireProtocol("kld");
        EXPECT_NE(first, second);
        EXPECT_EQ(first, holder.AcquireProtocol("KLD-RENAMED"));
        EXPECT_EQ(2, countersOf(std::string(TestPaths::renamedProtocols()) + "/KLD.dll").protocols);
    });
}

TEST(CloudProtocolHolder, OneObjectHandedOutTwiceHasOneOwner) {
    isolated([] {
        const std::string library = std::string(TestPaths::singleProtocols()) + "/KLD.dll";
        ProtocolHolder& holder = ProtocolHolder::GetProtocolHolder(nullptr, TestPaths::singleProtocols());
        {
            // Asked by the word, not by the name it reports: the library is asked again and gives the same object.
            boost::shared_ptr<ICloudProtocol> first = holder.AcquireProtocol("kld");
            boost::shared_ptr<ICloudProtocol> second = holder.AcquireProtocol("kld");
            EXPECT_EQ(first, second);
            EXPECT_EQ(2, countersOf(library).protocols);
        }
        EXPECT_EQ(1, countersOf(library).destroys);
    });
}
