/*
 * Sends DNS messages over multicast UDP to a ServiceBrowser and checks the questions it asks and
 * the instances it reports. The fixture runs the browser on one loop thread: calls into it are
 * posted there, and its callbacks store reports and errors under a mutex for the test thread to
 * poll. A scripted test sends its messages, then a marker message through sync, and judges the
 * outcome once the marker is reported. The last test runs avahi-daemon instead and compares the
 * browser's report with what avahi-browse resolves.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

#include <boost/filesystem.hpp>

#include <atomic>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "DiscoveryLab.h"
#include "DnsMessage.h"
#include "PeerProcess.h"
#include "RecordingLogger.h"
#include "ServiceBrowser.h"
#include "TempFolder.h"
#include "discovery/DnsPacket.h"

using namespace DiscoveryTest;
using OrlanTest::waitUntil;
using boost::asio::ip::udp;
using OrlanTest::haveProgram;
using OrlanTest::PeerProcess;
using OrlanTest::RecordingLogger;
using QRN8::Utility::ServiceBrowser;

namespace {

// The browser is given the service without its domain, while names inside the packets end in
// .local.
const std::string SERVICE = "_http._tcp";
const std::string INSTANCE = "Cam._http._tcp.local";

// Holds one call of the found callback by value, so it can be examined after the callback's
// arguments are gone.
struct Report {
    std::string address;
    unsigned short port;
    ServiceBrowser::TxtMap txt;
    std::string instance;
};

// The browser on the host, a scripted responder on the device network.
class ServiceBrowserTest : public ::testing::Test {
protected:
    // The work guard is made before the loop thread starts, so run does not return while nothing
    // is pending.
    ServiceBrowserTest()
        : lab_(1), net_(lab_.network(0)), work_(boost::asio::make_work_guard(io_)),
          peer_(*net_.ns, "224.0.0.251", 5353, "224.0.0.251", net_.deviceAddress) {
        // The browser is built before the loop thread exists, so its construction cannot overlap
        // with its handlers.
        browser_ = lab_.host().run([&] {
            return std::make_unique<ServiceBrowser>(
                io_, SERVICE,
                [this](const std::string& address, unsigned short port, const ServiceBrowser::TxtMap& txt,
                       const std::string& instance) {
                    // Thrown before anything is stored, so a refused report leaves no entry in
                    // reports_.
                    if (throwOnFound_)
                        throw std::runtime_error("host refused the report");
                    {
                        // The inner block releases the lock before the browser may be destroyed
                        // below, so the destructor does not run with the lock held.
                        std::lock_guard<std::mutex> lock(lock_);
                        reports_.push_back(Report{address, port, txt, instance});
                    }
                    // Destroys the browser from inside its own callback. This has to stay the last
                    // step, because the callback object may go with the browser and its captures
                    // must not be used afterwards.
                    if (destroyOnFound_)
                        browser_.reset();
                },
                [this](const char* error) {
                    std::lock_guard<std::mutex> lock(lock_);
                    errors_.push_back(error);
                },
                net_.hostAddress);
        });
        thread_ = std::thread([this] { io_.run(); });
    }
    // Destroys the browser on the loop thread, so no handler can be running at the same time. The
    // loop is then stopped and joined before the members go, since destroying a joinable thread
    // ends the process. If a test has already destroyed the browser, the first step does nothing.
    ~ServiceBrowserTest() override {
        onLoop([this] { browser_.reset(); });
        work_.reset();
        io_.stop();
        thread_.join();
    }

    // Runs on the browser's thread and waits.
    void onLoop(std::function<void()> work) {
        // The promise and the work are captured by reference, which holds because the caller waits
        // until the handler has used both. It must be called from another thread than the loop's,
        // which would otherwise wait for itself.
        std::promise<void> done;
        boost::asio::post(io_, [&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }

    void respond(const DnsMessage& m) {
        peer_.sendTo(std::string(m.bytes.begin(), m.bytes.end()),
                     udp::endpoint(boost::asio::ip::make_address("224.0.0.251"), 5353));
    }

    // The questions the browser multicast, as "name/type".
    std::vector<std::string> questions() const {
        std::vector<std::string> out;
        for (const auto& d : peer_.received()) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(d.first.data());
            // The first question starts after the 12-byte DNS header. The two bytes behind its
            // name are the type, high byte first: 0 and 33 give "/33", a question for an SRV
            // record. Type 16 is TXT, 1 is A and 12 is PTR.
            std::size_t after = QRN8::Utility::DNS::skipName(data, d.first.size(), 12);
            out.push_back(QRN8::Utility::DNS::readName(data, d.first.size(), 12) + "/" +
                          std::to_string((data[after] << 8) | data[after + 1]));
        }
        return out;
    }

    // Returns a copy made under the lock, so a test can iterate over it while the loop thread goes
    // on adding reports.
    std::vector<Report> reports() const {
        std::lock_guard<std::mutex> lock(lock_);
        return reports_;
    }
    std::vector<std::string> errors() const {
        std::lock_guard<std::mutex> lock(lock_);
        return errors_;
    }

    // A message that ends with a marker instance, so a test knows that every
    // message before it has been handled.
    void sync(int n) {
        // The number must be new within a test. Reports are kept, so a repeated marker name would
        // be found at once and the wait would prove nothing. The message holds PTR, SRV, TXT and
        // A, which completes the marker without help from earlier messages.
        const std::string marker = "Marker" + std::to_string(n) + "._http._tcp.local";
        DnsMessage m;
        m.counts(0, 1, 0, 3);
        m.ptr("_http._tcp.local", marker);
        m.srv(marker, 1, "marker.local");
        m.txt(marker, {"m"});
        m.a("marker.local", {192, 0, 2, 99});
        respond(m);
        // A timeout is recorded as a fatal failure, but it leaves this helper alone. The calling
        // test goes on to its own checks.
        ASSERT_TRUE(waitUntil([&] {
            for (const Report& r : reports())
                if (r.instance == marker)
                    return true;
            return false;
        }));
    }
    // Drops the marker reports, so the counts in the tests speak of the scripted devices alone.
    std::vector<Report> deviceReports() const {
        std::vector<Report> out;
        for (const Report& r : reports())
            if (r.instance.compare(0, 6, "Marker") != 0)
                out.push_back(r);
        return out;
    }

    static DnsMessage full(const std::vector<std::vector<std::uint8_t>>& addresses,
                           const std::vector<std::string>& txt = {"path=/"}) {
        DnsMessage m;
        // The PTR is the one answer, and the SRV, the TXT and the addresses are additional
        // records. Two addresses therefore give a count of 4.
        m.counts(0, 1, 0, static_cast<unsigned>(2 + addresses.size()));
        m.ptr("_http._tcp.local", INSTANCE);
        m.srv(INSTANCE, 8080, "cam.local");
        m.txt(INSTANCE, txt);
        for (const auto& a : addresses) {
            // The addresses belong to cam.local, the host named by the SRV, which is what ties
            // them to the instance. They are written as A records with 4 data bytes.
            m.name("cam.local");
            m.fixed(1, 4);
            m.bytes.insert(m.bytes.end(), a.begin(), a.end());
        }
        return m;
    }

    // The order of the members matters: net_ and peer_ are built from lab_, and work_ from io_.
    // Destruction runs backwards, so the lab outlives the sockets and the loop.
    DiscoveryLab lab_;
    DeviceNetwork net_;
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    UdpPeer peer_;
    std::unique_ptr<ServiceBrowser> browser_;
    std::thread thread_;
    // The flags are atomic because the test thread sets them while the loop thread reads them.
    std::atomic<bool> throwOnFound_{false};
    std::atomic<bool> destroyOnFound_{false};
    // Guards reports_ and errors_. It is mutable so that the const getters can lock it.
    mutable std::mutex lock_;
    std::vector<Report> reports_;
    std::vector<std::string> errors_;
};

TEST_F(ServiceBrowserTest, QueryMulticastsOnePtrQuestion) {
    onLoop([this] { browser_->query(); });
    ASSERT_TRUE(waitUntil([&] { return peer_.count() == 1; }));
    const auto sent = peer_.received()[0];
    EXPECT_EQ(sent.second.address().to_string(), net_.hostAddress);
    // Multicast DNS expects queries to leave from port 5353. Responders treat one from another
    // port as coming from a simple resolver and answer it directly.
    EXPECT_EQ(sent.second.port(), 5353);
    // The length is given because the text contains zero bytes that would otherwise end it: 12 for
    // the header, 18 for the name, 4 for type and class, 34 in all. The escapes are octal, so \14
    // is 12, the PTR type.
    const std::string expected("\0\0\0\0\0\1\0\0\0\0\0\0\5_http\4_tcp\5local\0\0\14\0\1", 34);
    EXPECT_EQ(sent.first, expected);
}

TEST_F(ServiceBrowserTest, OneFullResponseReportsAtOnceAndStillAsksForSrvAndTxt) {
    respond(full({{192, 0, 2, 2}}));
    sync(1);
    auto found = deviceReports();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, "192.0.2.2");
    EXPECT_EQ(found[0].port, 8080);
    EXPECT_EQ(found[0].txt, (ServiceBrowser::TxtMap{{"path", "/"}}));
    EXPECT_EQ(found[0].instance, INSTANCE);
    // The questions travel on their own; the report may come first.
    ASSERT_TRUE(waitUntil([&] { return questions().size() >= 2; }));
    auto asked = questions();
    // The SRV and TXT questions go out although the same packet already carried both records, and
    // the SRV comes first.
    EXPECT_EQ(asked[0], INSTANCE + "/33");
    EXPECT_EQ(asked[1], INSTANCE + "/16");

    // Everything again: reported again.
    respond(full({{192, 0, 2, 2}}));
    sync(2);
    EXPECT_EQ(deviceReports().size(), 2u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(ServiceBrowserTest, PiecesArrivingOneByOneAreAskedForAndCompleteTheInstance) {
    DnsMessage ptr;
    ptr.counts(0, 1, 0, 0);
    ptr.ptr("_http._tcp.local", INSTANCE);
    respond(ptr);
    ASSERT_TRUE(waitUntil([&] { return questions().size() >= 2; }));
    // The PTR gave just a name, so the browser must ask for the port and host and for the TXT
    // strings before it can report.
    EXPECT_EQ(questions(), (std::vector<std::string>{INSTANCE + "/33", INSTANCE + "/16"}));

    DnsMessage srv;
    srv.counts(0, 1, 0, 0);
    srv.srv(INSTANCE, 80, "cam.local");
    respond(srv);
    ASSERT_TRUE(waitUntil([&] { return questions().size() >= 3; }));
    // The SRV names the host, which makes this question possible: it asks for the A record of
    // cam.local and not of the instance.
    EXPECT_EQ(questions()[2], "cam.local/1");

    DnsMessage a;
    a.counts(0, 1, 0, 0);
    a.a("CAM.LOCAL", {192, 0, 2, 2}); // names compare without case
    respond(a);
    DnsMessage txt;
    txt.counts(0, 1, 0, 0);
    // This is the last piece, so it triggers the report. Its owner is spelled in another case than
    // the PTR's and must still reach the same pending instance.
    txt.txt("cam._HTTP._tcp.local", {"a=b=c", "flag", "", "a=second"});
    respond(txt);
    sync(1);
    auto found = deviceReports();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].port, 80);
    // A string is split at its first '=', so "a=b=c" gives a the value "b=c". A string without '='
    // becomes a key with an empty value, the empty string becomes an empty key, and the later
    // "a=second" does not replace the first a.
    EXPECT_EQ(found[0].txt, (ServiceBrowser::TxtMap{{"a", "b=c"}, {"flag", ""}, {"", ""}}));
}

TEST_F(ServiceBrowserTest, LinkLocalAddressesGiveWayToOthers) {
    struct Case {
        std::vector<std::vector<std::uint8_t>> addresses;
        std::vector<std::string> reported;
    } cases[] = {
        {{{169, 254, 10, 20}, {192, 0, 2, 20}}, {"192.0.2.20"}},
        {{{169, 254, 10, 20}}, {"169.254.10.20"}},
        {{{169, 254, 10, 20}, {169, 254, 10, 21}}, {}},
        {{{192, 0, 2, 21}, {192, 0, 2, 20}}, {"192.0.2.20", "192.0.2.21"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Reports pile up over the cases, so those from this index onwards belong to the current
        // one. The sync of the previous case has made sure that no late report is counted here.
        const std::size_t before = deviceReports().size();
        respond(full(c.addresses));
        sync(++n);
        auto found = deviceReports();
        std::vector<std::string> reported;
        for (std::size_t i = before; i < found.size(); ++i)
            reported.push_back(found[i].address);
        EXPECT_EQ(reported, c.reported) << n;
    }
}

TEST_F(ServiceBrowserTest, QueriesOtherServicesAndBrokenPacketsChangeNothing) {
    // The records would make a complete instance if this were a response. The direction bit alone
    // must keep the browser from using them.
    DnsMessage query(false); // QR clear: another host asking
    query.counts(0, 1, 0, 3);
    query.ptr("_http._tcp.local", "Q._http._tcp.local");
    query.srv("Q._http._tcp.local", 1, "q.local");
    query.txt("Q._http._tcp.local", {"x"});
    query.a("q.local", {192, 0, 2, 3});
    respond(query);

    DnsMessage other;
    other.counts(0, 2, 0, 0);
    other.ptr("_ipp._tcp.local", "P._ipp._tcp.local");
    // This name ends in the text of the wanted service but begins with another label. Comparing
    // the end of the text instead of whole labels would accept it.
    other.ptr("x_http._tcp.local", "X.x_http._tcp.local");
    respond(other);

    DnsMessage tooShort;
    // One byte less than the 12-byte header, so even the counts cannot be read in full.
    tooShort.bytes.resize(11);
    respond(tooShort);
    DnsMessage badSrv;
    badSrv.counts(0, 1, 0, 0);
    badSrv.name(INSTANCE);
    badSrv.fixed(33, 6);
    // Priority, weight and port 80 fill the 6 bytes, so the record ends where the target name
    // should start.
    badSrv.raw({0, 0, 0, 0, 0, 80});
    respond(badSrv);
    DnsMessage farPointer;
    farPointer.counts(0, 1, 0, 0);
    // Offset 0x300 is 768, far past the end of this short packet, so following the pointer would
    // read outside it.
    farPointer.pointer(0x300);
    farPointer.fixed(1, 4);
    farPointer.raw({192, 0, 2, 4});
    respond(farPointer);

    sync(1);
    EXPECT_TRUE(deviceReports().empty());
    // One error each for the short packet, the cut SRV and the far pointer. The query and the
    // other services are ignored without an error, and the reported marker shows that receiving
    // goes on.
    EXPECT_EQ(errors(), std::vector<std::string>(3, "Broken DNS packet"));
    // The only questions are the marker's.
    for (const std::string& q : questions())
        EXPECT_EQ(q.compare(0, 6, "Marker"), 0) << q;
}

TEST_F(ServiceBrowserTest, PendingInstancesAreCappedAndAgeOut) {
    // Shared with the clock function, which stays in the browser until the fixture is destroyed,
    // after the locals of this test are gone. It is atomic because the test thread sets it and the
    // loop thread reads it.
    auto now = std::make_shared<std::atomic<long>>(0);
    onLoop([&] {
        // Keeps at most two pending instances for up to 30 seconds, measured by the test's own
        // clock, so no real waiting is needed.
        browser_->setPendingLimits(2, std::chrono::seconds(30), [now] {
            return std::chrono::steady_clock::time_point(std::chrono::seconds(now->load()));
        });
    });
    // Leaves an instance pending, since a TXT gives neither a port nor an address.
    auto txtOnly = [&](const std::string& instance) {
        DnsMessage m;
        m.counts(0, 1, 0, 0);
        m.txt(instance, {"k=v"});
        respond(m);
    };
    // Supplies everything but the TXT. A report therefore follows just when the earlier TXT is
    // still remembered.
    auto srvAndA = [&](const std::string& instance, const std::string& host) {
        DnsMessage m;
        m.counts(0, 1, 0, 1);
        m.srv(instance, 80, host);
        m.a(host, {192, 0, 2, 30});
        respond(m);
    };
    // Within its age, a pending TXT completes the instance. The markers make
    // sure each message was handled before the clock moves.
    txtOnly("A._http._tcp.local");
    sync(1);
    // The TXT arrived at second 0, so it is 29 seconds old here and within the limit of 30.
    now->store(29);
    srvAndA("A._http._tcp.local", "a.local");
    sync(2);
    EXPECT_EQ(deviceReports().size(), 1u);

    // Older than that, it was dropped.
    txtOnly("B._http._tcp.local");
    sync(3);
    // The TXT of B arrived at second 29 and is now 71 seconds old. The SRV and address start B
    // afresh without a TXT, so the number of reports stays at 1.
    now->store(100);
    srvAndA("B._http._tcp.local", "b.local");
    sync(4);
    EXPECT_EQ(deviceReports().size(), 1u);

    // Pushed out by newer ones beyond the cap.
    txtOnly("C._http._tcp.local");
    txtOnly("D._http._tcp.local");
    txtOnly("E._http._tcp.local");
    // With room for two, D and E pushed out C. Its SRV and address therefore find no TXT to
    // complete.
    srvAndA("C._http._tcp.local", "c.local");
    sync(5);
    EXPECT_EQ(deviceReports().size(), 1u);
    // E was among the newest two, so its TXT is still held and the instance completes. The cap
    // drops old entries and keeps new ones.
    srvAndA("E._http._tcp.local", "e.local");
    sync(6);
    EXPECT_EQ(deviceReports().size(), 2u);
}

TEST_F(ServiceBrowserTest, AaaaCountsOnlyBesideItsSrv) {
    DnsMessage lone;
    lone.counts(0, 2, 0, 0);
    lone.ptr("_http._tcp.local", INSTANCE);
    lone.aaaa("cam.local"); // an answer of its own: nothing
    respond(lone);
    DnsMessage srv;
    // Now the AAAA is an additional record in the packet whose SRV names its host. The PTR came
    // with the first message, and the TXT here has no strings.
    srv.counts(0, 2, 0, 1);
    srv.srv(INSTANCE, 80, "cam.local");
    srv.txt(INSTANCE, {});
    srv.aaaa("cam.local");
    respond(srv);
    sync(1);
    auto found = deviceReports();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, "2001:db8::1");
    // A TXT record without strings still counts as received. Waiting for at least one entry would
    // hold the instance back for good.
    EXPECT_TRUE(found[0].txt.empty());
}

TEST_F(ServiceBrowserTest, AFailingFoundCallbackKeepsTheInstanceAndReceivingGoesOn) {
    throwOnFound_ = true;
    respond(full({{192, 0, 2, 2}}));
    ASSERT_TRUE(waitUntil([&] { return !errors().empty(); }));
    EXPECT_EQ(errors()[0], "host refused the report");
    // Cleared after the error has arrived, so the first callback is certain to have seen the flag
    // set.
    throwOnFound_ = false;
    // Still pending: the TXT alone completes it again.
    DnsMessage txt;
    txt.counts(0, 1, 0, 0);
    // This message brings neither port nor address, so the report depends on those kept from the
    // refused one. The new strings replace the earlier path entry.
    txt.txt(INSTANCE, {"again"});
    respond(txt);
    sync(1);
    auto found = deviceReports();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].txt, (ServiceBrowser::TxtMap{{"again", ""}}));
}

TEST_F(ServiceBrowserTest, AFoundCallbackMayDestroyTheBrowser) {
    destroyOnFound_ = true;
    // Two addresses: a second report would follow the first.
    respond(full({{192, 0, 2, 2}, {192, 0, 2, 3}}));
    ASSERT_TRUE(waitUntil([&] { return !reports().empty(); }));
    // An empty task serves as the barrier, because no browser is left to report a marker. It runs
    // after the handler that made the report, so a second report from that handler would already
    // be stored.
    onLoop([] {});
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_FALSE(browser_);
}

TEST_F(ServiceBrowserTest, NamesOver255BytesAreBroken) {
    // Five questions chain 63-byte labels backwards; the PTR names the last.
    DnsMessage m;
    m.counts(5, 1, 0, 0);
    // This name takes 71 bytes: 64 for the long label with its length byte, 6 for local and 1 for
    // the end. Each link adds 64, giving 135, 199, 263 and 327, so the limit of 255 is passed at
    // the fourth name.
    std::size_t previous = m.name(std::string(63, 'a') + ".local");
    m.put16(12);
    m.put16(1);
    for (char c : {'b', 'c', 'd', 'e'}) {
        std::size_t at = m.size();
        m.raw({63});
        m.raw(std::string(63, c));
        // The pointer stands for the whole previous name. Each link costs 66 bytes in the packet
        // while the expanded name keeps growing, so the packet size gives no hint of the name's
        // length.
        m.pointer(previous);
        m.put16(12);
        m.put16(1);
        previous = at;
    }
    m.name("_http._tcp.local");
    m.fixed(12, 4);
    m.raw({1, 'I'});
    m.pointer(previous);
    respond(m);
    sync(1);
    EXPECT_EQ(errors(), (std::vector<std::string>{"Broken DNS packet"}));
    EXPECT_TRUE(deviceReports().empty());
    // A question has a 12-byte header, a name and 4 bytes of type and class. A longer packet would
    // mean that the browser asked for an overlong name.
    for (const auto& sent : peer_.received())
        EXPECT_LE(sent.first.size(), 12u + QRN8::Utility::DNS::MAX_NAME_LENGTH + 4u);
}

TEST_F(ServiceBrowserTest, AnInstanceLabelWithDotsIsAskedForWhole) {
    const std::string label = "Cam.1 (garage)";
    DnsMessage m;
    m.counts(0, 1, 0, 0);
    std::size_t service = m.name("_http._tcp.local");
    // One length byte, the 14 characters of the label and a two-byte pointer make 17 bytes of
    // data.
    m.fixed(12, static_cast<unsigned>(1 + label.size() + 2));
    // The length byte and the text are written by hand, because the dot must remain a character
    // inside one label and not separate two.
    m.raw({static_cast<std::uint8_t>(label.size())});
    m.raw(label);
    m.pointer(service);
    respond(m);
    ASSERT_TRUE(waitUntil([&] { return peer_.count() >= 2; }));
    // The questions name the instance as one label, then the service type.
    const std::string encoded =
        std::string(1, static_cast<char>(label.size())) + label + "\5_http\4_tcp\5local" + std::string(1, '\0');
    // The comparison skips the 12-byte header and works on encoded bytes, where a label split at
    // the dot would show at once.
    for (const auto& sent : peer_.received())
        EXPECT_EQ(sent.first.substr(12, encoded.size()), encoded);

    // In text form the dot inside the label is escaped, which keeps it apart from the dots between
    // labels. The blank and the brackets stay as they are.
    const std::string instance = "Cam\\.1 (garage)._http._tcp.local";
    DnsMessage answer;
    answer.counts(0, 2, 0, 1);
    // Remembers where the owner name starts, so the TXT record can refer to it by a pointer
    // instead of repeating the label.
    std::size_t owner = answer.size();
    answer.raw({static_cast<std::uint8_t>(label.size())});
    answer.raw(label);
    answer.name("_http._tcp.local");
    // The SRV data has 6 bytes for priority, weight and port, then 11 for cam.local: 4 for cam, 6
    // for local and 1 for the end.
    answer.fixed(33, 6 + 11);
    answer.raw({0, 0, 0, 0});
    answer.put16(8080);
    answer.name("cam.local");
    answer.pointer(owner);
    answer.fixed(16, 0);
    answer.a("cam.local", {192, 0, 2, 2});
    respond(answer);
    sync(1);
    auto found = deviceReports();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].instance, instance);
    EXPECT_EQ(found[0].port, 8080);
}

TEST_F(ServiceBrowserTest, AfterStopAQueryFailsThroughTheErrorCallback) {
    // Both calls run in one task, so no other handler comes between the stop and the query.
    onLoop([this] {
        browser_->stop();
        browser_->query();
    });
    ASSERT_TRUE(waitUntil([&] { return !errors().empty(); }));
    // The failure arrives through the callback, and the query must not have put a packet on the
    // network.
    EXPECT_EQ(peer_.count(), 0u);
}

// "=;iface;IPv4;name;type;domain;host;address;port;"txt" "txt"" lines of avahi-browse -rpt.
std::vector<std::vector<std::string>> resolvedLines(const std::string& output) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // Lines starting with "=" describe resolved services. Those starting with "+" merely
        // announce one and have no host, address or port.
        if (line.compare(0, 2, "=;") != 0)
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        // A ';' inside a TXT string would split that field too, so the service published below has
        // none.
        while (std::getline(parts, field, ';'))
            fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

// avahi-browse -p writes "\032" for a blank: decimal escapes.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs a backslash with three more characters, the first of them a digit. Other text,
        // including a backslash before a dot, is copied unchanged.
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            // The digits are decimal and not octal: "\032" is character 32, a blank. Reading them
            // as octal would give 26.
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 3))));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// "\"a=b\" \"c=d\"" as a set of its strings.
std::set<std::string> txtStrings(const std::string& field) {
    // A set, because the order of the strings is no part of the comparison. Quotes are taken in
    // pairs, and one without a partner ends the search.
    std::set<std::string> out;
    std::size_t start = field.find('"');
    while (start != std::string::npos) {
        std::size_t end = field.find('"', start + 1);
        if (end == std::string::npos)
            break;
        out.insert(field.substr(start + 1, end - start - 1));
        start = field.find('"', end + 1);
    }
    return out;
}

// avahi-daemon publishes a static service on the device network; what the
// browser reports must agree with avahi-browse's own resolution of it.
TEST(ServiceBrowser, FindsTheServiceAvahiPublishes) {
    // A program that is not installed fails the test instead of skipping it, so the comparison
    // with avahi cannot drop out unnoticed.
    for (const char* program : {"avahi-daemon", "avahi-browse", "dbus-daemon"})
        ASSERT_TRUE(haveProgram(program)) << program << " is missing: install the Debian packages avahi-daemon, "
                                          << "avahi-utils and dbus-daemon (scripts/install-deps.sh --test)";
    DiscoveryLab lab(1);
    const DeviceNetwork& net = lab.network(0);
    OrlanTest::TempFolder dir("avahi");
    const std::string bus = "unix:path=" + dir.path() + "/bus";
    dir.write("bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                          "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>system"
                          "</type><listen>" +
                              bus +
                              "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                              "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                              "</policy></busconfig>\n");
    // The daemon is limited to the device side's interface, so the browser has to find the service
    // across the test network.
    dir.write("avahi-daemon.conf", "[server]\nhost-name=orlancam\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\n"
                                   "allow-interfaces=" +
                                       net.deviceInterface +
                                       "\nenable-dbus=yes\n[wide-area]\nenable-wide-area=no\n[publish]\n"
                                       // The host name answers with its IPv4 address only, as the browser asks.
                                       "publish-workstation=no\npublish-aaaa-on-ipv4=no\n");
    dir.write("camera.service", "<?xml version=\"1.0\" standalone='no'?>\n<service-group>\n"
                                "<name>Orlan Camera</name>\n<service>\n<type>_http._tcp</type>\n"
                                "<port>8080</port>\n<txt-record>path=/index.html</txt-record>\n"
                                "<txt-record>model=X-1</txt-record>\n</service>\n</service-group>\n");
    // A bus of the test's own, found through the standard variable.
    PeerProcess dbus({"dbus-daemon", "--config-file=" + dir.path() + "/bus.conf", "--nofork", "--nopidfile"},
                     "dbus-daemon");
    // The socket file appears once the bus listens. avahi-daemon is started after that, because
    // its configuration makes it connect to this bus.
    ASSERT_TRUE(waitUntil([&] { return boost::filesystem::exists(dir.path() + "/bus"); })) << dbus.output();
    // avahi-daemon keeps its pid file and services in fixed places: give it a
    // private view of them.
    std::vector<std::string> argv = {
        "unshare",
        "--mount",
        "--propagation",
        "private",
        "--",
        "sh",
        "-c",
        "mount -t tmpfs none /run && mkdir -p /run/avahi-daemon && mount --bind \"$0\" /etc/avahi/services && "
        "DBUS_SYSTEM_BUS_ADDRESS=\"$2\" exec nsenter --net=\"$1\" -- avahi-daemon --no-drop-root --no-chroot "
        "--no-rlimits -f \"$0/avahi-daemon.conf\"",
        dir.path(),
        net.ns->path(),
        bus};
    // After sh -c and the script, the arguments become $0, $1 and $2: the folder, the network
    // namespace and the bus address. The mounts happen in a mount namespace of their own and do
    // not reach the rest of the system. The exec replaces the shell, so the started process ends
    // up being the daemon.
    PeerProcess avahi(argv, "avahi-daemon");

    // There is no loop thread in this test. The callbacks run inside the run_for calls below, on
    // the test's own thread.
    boost::asio::io_context io;
    std::mutex lock;
    std::vector<Report> reports;
    std::vector<std::string> errors;
    auto browser = lab.host().run([&] {
        return std::make_unique<ServiceBrowser>(
            io, "_http._tcp",
            [&](const std::string& address, unsigned short port, const ServiceBrowser::TxtMap& txt,
                const std::string& instance) {
                std::lock_guard<std::mutex> guard(lock);
                reports.push_back(Report{address, port, txt, instance});
            },
            [&](const char* error) {
                std::lock_guard<std::mutex> guard(lock);
                errors.push_back(error);
            },
            net.hostAddress);
    });
    RecordingLogger log;
    browser->setLogger(&log);
    // Ask once a second until avahi has announced itself and answers.
    bool found = false;
    for (int attempt = 0; attempt < 20 && !found; ++attempt) {
        boost::asio::post(io, [&] { browser->query(); });
        // A context that ran out of work stays stopped, and run_for would then return at once. The
        // restart lets the next round handle the posted query.
        io.restart();
        io.run_for(std::chrono::seconds(1));
        std::lock_guard<std::mutex> guard(lock);
        found = !reports.empty();
    }
    browser->stop();
    // After the stop, the handlers still queued get a short time to finish while the browser they
    // may refer to exists.
    io.restart();
    io.run_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(found) << avahi.output();
    EXPECT_EQ(reports[0].address, net.deviceAddress);
    EXPECT_EQ(reports[0].port, 8080);
    EXPECT_EQ(reports[0].instance, "Orlan Camera._http._tcp.local");
    EXPECT_EQ(reports[0].txt, (ServiceBrowser::TxtMap{{"path", "/index.html"}, {"model", "X-1"}}));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(log.contains(" parse response"));

    // The reference: avahi's own resolution of the same service.
    OrlanTest::CommandResult reference =
        OrlanTest::runCommand({"env", "DBUS_SYSTEM_BUS_ADDRESS=" + bus, "avahi-browse", "-rptk", "_http._tcp"});
    // The option -k keeps the type as _http._tcp instead of a readable name from avahi's database.
    // The instance name built from these fields below depends on that.
    auto lines = resolvedLines(reference.output);
    ASSERT_FALSE(lines.empty()) << reference.output << avahi.output();
    // The checks read fields up to index 9, the TXT strings, so a line needs at least ten.
    ASSERT_GE(lines[0].size(), 10u);
    // Name, type and domain are joined with dots to form the full instance name. The name is
    // unescaped first, because avahi-browse writes its blank as "\032".
    EXPECT_EQ(unescaped(lines[0][3]) + "." + lines[0][4] + "." + lines[0][5], reports[0].instance);
    EXPECT_EQ(lines[0][7], reports[0].address);
    EXPECT_EQ(lines[0][8], std::to_string(reports[0].port));
    std::set<std::string> txt;
    // Turns the map back into "key=value" strings, the form in which avahi-browse prints them.
    for (const auto& entry : reports[0].txt)
        txt.insert(entry.first + "=" + entry.second);
    EXPECT_EQ(txtStrings(lines[0][9]), txt);
}

} // namespace
