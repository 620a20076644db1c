/*
 * Checks the value classes for device search results, network parameters and descriptions against
 * the interfaces they implement. The Foreign structs implement just the interfaces, so copying,
 * comparing and assigning meet null texts, null lists and null elements. Lists are read through a
 * cursor that belongs to the record, so a walk has to reset it before moving it, as walkAddresses
 * does. The last test looks contracts up by key and compares the answers with the addresses of the
 * base parts, which differ inside one object.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SearchResults.h"

using namespace QRN8;
using QRN8::MMD::IpDeviceDescription;
using QRN8::MMD::IpDeviceSearchResult;
using QRN8::MMD::IpDeviceSearchResultEx;
using QRN8::MMD::NetworkParamsInfo;
using QRN8::MMD::NetworkProtocol;
using QRN8::MMD::PrefixedIPAddress;

namespace {

// A record of another module: every text getter may answer null.
struct ForeignResult : GDRV::IIpDeviceSearchResult {
    // The index order is that of the getters below, from brand at 0 to driver name at 6. The
    // equality test fills the array in this order, so the getters and that test have to change
    // together.
    const char* texts[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    int version = 0;
    int portValue = 0;
    const void* QueryConstContract(const char* typeName) const override {
        // The list holds interfaces and no value class, so this record presents itself as
        // something to be read through its getters.
        return answerContracts<ContractsAs<GDRV::IIpDeviceSearchResult, IContract, GDRV::IDeviceSearchResult,
                                           GDRV::IIpDeviceSearchResult>>(this, typeName);
    }
    QRN8_QUERY_CONTRACT_FORWARD
    const char* GetBrand() const override { return texts[0]; }
    const char* GetModel() const override { return texts[1]; }
    const char* GetFirmware() const override { return texts[2]; }
    const char* GetIpAddress() const override { return texts[3]; }
    const char* GetExtraInfo() const override { return texts[4]; }
    const char* GetMacAddress() const override { return texts[5]; }
    const char* GetDriverName() const override { return texts[6]; }
    int GetDriverVersion() const override { return version; }
    int GetPort() const override { return portValue; }
};

// Network parameters of another module, with holes in its lists.
struct ForeignAddressEnumerator : GDRV::IPrefixedIPAddressEnumerator {
    // Borrowed pointers, null where the list has a hole. The test that fills the list keeps the
    // elements alive.
    std::vector<GDRV::IPrefixedIPAddress*> items;
    // One more than the index of the current element, so 0 means before the first. With two items,
    // positions 1 and 2 select items[0] and items[1].
    std::size_t position = 0;
    const void* QueryConstContract(const char*) const override { return nullptr; }
    QRN8_QUERY_CONTRACT_FORWARD
    bool MoveNext() override { return position < items.size() ? (++position, true) : false; }
    void Reset() override { position = 0; }
    // A failed MoveNext leaves the position alone, so the last element stays current after the end
    // until Reset sets the position to 0.
    GDRV::IPrefixedIPAddress* GetCurrent() const override { return position ? items[position - 1] : nullptr; }
};

// Joins a search result and network parameters in one object without being a value class. The
// assign test needs that combination to tell an interface match from a class match.
struct ForeignParams : ForeignResult, GDRV::INetworkParamsInfo {
    // Borrowed, and null by default, which a reader has to take as a record without an address
    // list.
    ForeignAddressEnumerator* addresses = nullptr;
    const void* QueryConstContract(const char* typeName) const override {
        if (const void* contract = answerContracts<GDRV::INetworkParamsInfo>(this, typeName))
            return contract;
        // The qualified name calls the base version directly. An unqualified call would be
        // dispatched to this override again and never end.
        return ForeignResult::QueryConstContract(typeName);
    }
    QRN8_QUERY_CONTRACT_FORWARD
    const char* GetGateway() const override { return nullptr; }
    int GetDhcpMode() const override { return 1; }
    GDRV::IPrefixedIPAddressEnumerator* GetAddresses() const override { return addresses; }
    GDRV::INetworkProtocolEnumerator* GetProtocols() const override { return nullptr; }
};

// Gives a record with non-empty texts and non-zero numbers, so a field lost in a copy or a
// comparison differs from a default one. Each call builds a new record that a test may change
// freely.
IpDeviceSearchResult sample() {
    IpDeviceSearchResult r;
    r.brand = "Acme";
    r.model = "Cam 1";
    r.firmware = "1.0";
    r.ipAddress = "192.0.2.10";
    r.extraInfo = "x";
    r.macAddress = "00:11:22:33:44:55";
    r.driverName = "Acme.Driver";
    r.driverVersion = 0x030201;
    r.port = 8000;
    return r;
}

template <class T> std::vector<std::string> walkAddresses(const T& params) {
    std::vector<std::string> out;
    GDRV::IPrefixedIPAddressEnumerator* e = params.GetAddresses();
    // The cursor keeps its place between walks. Without the reset a second walk of the same record
    // would start at the end and return nothing.
    e->Reset();
    while (e->MoveNext())
        out.push_back(std::string(e->GetCurrent()->GetAddress()) + "/" +
                      std::to_string(e->GetCurrent()->GetPrefixLength()));
    return out;
}

} // namespace

TEST(SearchResult, CopiesNullTextsAsEmptyAndStillEqualsTheSource) {
    ForeignResult source;
    source.version = 7;
    source.portValue = 80;
    IpDeviceSearchResult copy(source);
    for (const char* t : {copy.GetBrand(), copy.GetModel(), copy.GetFirmware(), copy.GetIpAddress(),
                          copy.GetExtraInfo(), copy.GetMacAddress(), copy.GetDriverName()})
        EXPECT_STREQ(t, "");
    EXPECT_EQ(copy.GetDriverVersion(), 7);
    EXPECT_EQ(copy.GetPort(), 80);
    // The copy holds "" where the source still answers null, so the comparison must treat the two
    // as the same text.
    EXPECT_TRUE(copy == source);
}

TEST(SearchResult, EqualityComparesEveryValue) {
    const IpDeviceSearchResult base = sample();
    EXPECT_TRUE(base == sample());

    // Null equals only an empty stored text.
    IpDeviceSearchResult noMac = sample();
    noMac.macAddress.clear();
    ForeignResult foreign;
    // Entry 5, the MAC address, is null to match the text cleared in noMac. The record base still
    // has its MAC address, so the same foreign record must differ from it.
    const char* values[7] = {"Acme", "Cam 1", "1.0", "192.0.2.10", "x", nullptr, "Acme.Driver"};
    std::copy(values, values + 7, foreign.texts);
    foreign.version = 0x030201;
    foreign.portValue = 8000;
    EXPECT_TRUE(noMac == foreign);
    EXPECT_FALSE(base == foreign);

    // Each row alters one field of a new sample. The brand differs in case alone and the model by
    // a trailing blank, so the comparison has to be exact. Index 16 is the last of the 17 MAC
    // characters, turning a final 55 into 56, which a comparison stopping early would miss.
    struct Change {
        const char* what;
        void (*apply)(IpDeviceSearchResult&);
    } changes[] = {
        {"brand", [](IpDeviceSearchResult& r) { r.brand = "acme"; }},
        {"model", [](IpDeviceSearchResult& r) { r.model += " "; }},
        {"firmware", [](IpDeviceSearchResult& r) { r.firmware = "1.1"; }},
        {"ip", [](IpDeviceSearchResult& r) { r.ipAddress = "192.0.2.11"; }},
        {"extra", [](IpDeviceSearchResult& r) { r.extraInfo.clear(); }},
        {"mac one character", [](IpDeviceSearchResult& r) { r.macAddress[16] = '6'; }},
        {"driver name", [](IpDeviceSearchResult& r) { r.driverName = "Other"; }},
        {"driver version", [](IpDeviceSearchResult& r) { r.driverVersion++; }},
        {"port", [](IpDeviceSearchResult& r) { r.port = 8001; }},
    };
    for (const Change& c : changes) {
        IpDeviceSearchResult other = sample();
        c.apply(other);
        EXPECT_FALSE(base == other) << c.what;
        // Checked beside the equality so that the two operators cannot drift apart for one of the
        // fields.
        EXPECT_TRUE(base != other) << c.what;
    }
}

TEST(SearchResult, EnumeratorCursorFollowsTheContract) {
    NetworkParamsInfo params;
    // Fetched while the list is empty and kept after the list is replaced, so the enumerator has
    // to read the record's present list and not a snapshot.
    GDRV::IPrefixedIPAddressEnumerator* e = params.GetAddresses();
    EXPECT_EQ(e->GetCurrent(), nullptr);
    EXPECT_FALSE(e->MoveNext());
    EXPECT_EQ(e->GetCurrent(), nullptr);

    params.addresses = {PrefixedIPAddress("192.0.2.1", 24), PrefixedIPAddress("198.51.100.1", 16)};
    ASSERT_TRUE(e->MoveNext());
    EXPECT_STREQ(e->GetCurrent()->GetAddress(), "192.0.2.1");
    ASSERT_TRUE(e->MoveNext());
    // Running off the end reports false but does not clear the current element. The second address
    // is still there afterwards, and Reset is what makes it null.
    EXPECT_FALSE(e->MoveNext());
    ASSERT_NE(e->GetCurrent(), nullptr);
    EXPECT_STREQ(e->GetCurrent()->GetAddress(), "198.51.100.1");
    EXPECT_EQ(e->GetCurrent()->GetPrefixLength(), 16);
    e->Reset();
    EXPECT_EQ(e->GetCurrent(), nullptr);

    // One shared enumerator: advancing through one pointer moves the other.
    GDRV::IPrefixedIPAddressEnumerator* again = params.GetAddresses();
    EXPECT_EQ(again, e);
    e->MoveNext();
    EXPECT_STREQ(again->GetCurrent()->GetAddress(), "192.0.2.1");

    // A list shrunk under the cursor gives no stale element.
    e->MoveNext();
    // The cursor stands on the second element and one element remains, so its position is past the
    // end and the answer has to be null.
    params.addresses.pop_back();
    EXPECT_EQ(e->GetCurrent(), nullptr);

    // The lookup returns an untyped pointer, so the expected side is first cast to the same
    // interface. Otherwise addresses of different parts of the object might be compared.
    EXPECT_EQ(e->QueryConstContract(contractKey<GDRV::IPrefixedIPAddressEnumerator>()),
              static_cast<const GDRV::IPrefixedIPAddressEnumerator*>(e));
    EXPECT_EQ(e->QueryConstContract(contractKey<IContract>()), static_cast<const IContract*>(e));
    EXPECT_EQ(e->QueryConstContract(contractKey<GDRV::INetworkProtocolEnumerator>()), nullptr);
}

TEST(SearchResult, NetworkParamsCopiesOwnTheirEnumerators) {
    auto source = std::make_unique<NetworkParamsInfo>();
    source->gateway = "192.0.2.254";
    source->dhcpMode = 1;
    source->addresses = {PrefixedIPAddress("192.0.2.5", 24)};
    source->protocols = {NetworkProtocol(1, 80), NetworkProtocol(4, 8000)};
    // Moves the source's cursor onto its element before copying. The null current element of the
    // copy then shows that the cursor position is not copied.
    source->GetAddresses()->MoveNext();

    NetworkParamsInfo copy(*source);
    // The cast selects construction from the interface. Without it the argument would match the
    // copy constructor, as in the line before, and the path through the getters would go untested.
    NetworkParamsInfo fromInterface(static_cast<const GDRV::INetworkParamsInfo&>(*source));
    EXPECT_NE(copy.GetAddresses(), source->GetAddresses());
    EXPECT_EQ(copy.GetAddresses()->GetCurrent(), nullptr);
    // The source is destroyed before the copies are read, so a copy may not depend on the source's
    // texts, lists or enumerators.
    source.reset();

    for (const NetworkParamsInfo* p : {&copy, &fromInterface}) {
        EXPECT_STREQ(p->GetGateway(), "192.0.2.254");
        EXPECT_EQ(p->GetDhcpMode(), 1);
        EXPECT_EQ(walkAddresses(*p), std::vector<std::string>{"192.0.2.5/24"});
        GDRV::INetworkProtocolEnumerator* e = p->GetProtocols();
        e->Reset();
        std::vector<std::pair<int, int>> ports;
        while (e->MoveNext())
            ports.emplace_back(e->GetCurrent()->GetType(), e->GetCurrent()->GetPort());
        EXPECT_EQ(ports, (std::vector<std::pair<int, int>>{{1, 80}, {4, 8000}}));
    }

    // The enumerator of the new object must walk the new object's list. One still tied to the old
    // owner would find whatever the move left there.
    NetworkParamsInfo moved(std::move(copy));
    EXPECT_EQ(walkAddresses(moved), std::vector<std::string>{"192.0.2.5/24"});
    NetworkParamsInfo assigned;
    // Assignment replaces the lists while the target keeps an enumerator of its own, distinct from
    // the source's.
    assigned = moved;
    EXPECT_NE(assigned.GetAddresses(), moved.GetAddresses());
    EXPECT_EQ(walkAddresses(assigned), std::vector<std::string>{"192.0.2.5/24"});
}

TEST(SearchResult, CopyFromInterfaceSkipsMissingListsAndElements) {
    PrefixedIPAddress a("192.0.2.7", 24);
    ForeignAddressEnumerator holes;
    // Holes on both sides of the one address: a copy that stopped at the first null would come out
    // empty.
    holes.items = {nullptr, &a, nullptr};
    // Position 2 is on the address itself. Without a reset the next step would reach position 3,
    // the null at the end, and the address would be lost.
    holes.position = 2; // a reader resets before walking
    ForeignParams source;
    source.addresses = &holes;
    NetworkParamsInfo copy(static_cast<const GDRV::INetworkParamsInfo&>(source));
    EXPECT_STREQ(copy.GetGateway(), "");
    EXPECT_EQ(walkAddresses(copy), std::vector<std::string>{"192.0.2.7/24"});
    // The source has no protocol list at all, yet the copy still hands out an enumerator, so its
    // readers need no null check.
    EXPECT_FALSE(copy.GetProtocols()->MoveNext());

    source.addresses = nullptr;
    NetworkParamsInfo empty(static_cast<const GDRV::INetworkParamsInfo&>(source));
    EXPECT_TRUE(empty.addresses.empty());
    EXPECT_FALSE(empty.GetAddresses()->MoveNext());
}

TEST(SearchResult, AssignTakesOnlyThePartsTheSourceAnswers) {
    IpDeviceSearchResultEx target;
    target.serialNumber = "SN1";
    target.activated = true;
    target.gateway = "192.0.2.1";
    target.addresses = {PrefixedIPAddress("192.0.2.2", 24)};

    // A plain search result has no network parameters or serial number. Its fields replace those
    // of the target, and the rest of the target keeps its values.
    target.assign(sample());
    EXPECT_TRUE(static_cast<const IpDeviceSearchResult&>(target) == sample());
    EXPECT_EQ(target.serialNumber, "SN1");
    EXPECT_TRUE(target.activated);
    EXPECT_EQ(target.gateway, "192.0.2.1");

    // The interface alone does not qualify: only the value class's layout is known.
    PrefixedIPAddress a("203.0.113.9", 8);
    ForeignAddressEnumerator list;
    list.items = {&a};
    ForeignParams foreign;
    foreign.addresses = &list;
    target.assign(foreign);
    EXPECT_EQ(walkAddresses(target), std::vector<std::string>{"192.0.2.2/24"});

    IpDeviceSearchResultEx full;
    full.assign(sample());
    full.serialNumber = "SN2";
    full.gateway = "198.51.100.1";
    full.dhcpMode = 1;
    full.addresses = {PrefixedIPAddress("198.51.100.5", 24)};
    full.protocols = {NetworkProtocol(0, 1)};
    // The cast hides the full type from the compiler, so assign has to discover the further parts
    // at run time.
    target.assign(static_cast<const GDRV::IIpDeviceSearchResult&>(full));
    EXPECT_EQ(target.serialNumber, "SN2");
    // Nothing set this flag in the source, so its false must overwrite the true from above.
    // Skipping default values would leave the target with mixed data.
    EXPECT_FALSE(target.activated);
    EXPECT_EQ(target.gateway, "198.51.100.1");
    EXPECT_EQ(target.dhcpMode, 1);
    EXPECT_EQ(walkAddresses(target), std::vector<std::string>{"198.51.100.5/24"});
    EXPECT_NE(target.GetAddresses(), full.GetAddresses());

    IpDeviceSearchResultEx copy(full);
    EXPECT_NE(copy.GetProtocols(), full.GetProtocols());
    EXPECT_EQ(walkAddresses(copy), std::vector<std::string>{"198.51.100.5/24"});
}

TEST(SearchResult, ContractLookupReturnsThePartsInOrder) {
    IpDeviceSearchResult plain;
    const IContract& plainRoot = plain;
    // A null key is a permitted question and gets null as its answer.
    EXPECT_EQ(plain.QueryContract(nullptr), nullptr);
    EXPECT_EQ(plain.QueryConstContract(contractKey<IContract>()), &plainRoot);
    EXPECT_EQ(plain.QueryConstContract(contractKey<IpDeviceSearchResult>()), &plain);
    EXPECT_EQ(plain.QueryConstContract(contractKey<IpDeviceDescription>()), nullptr);
    EXPECT_EQ(plain.QueryConstContract(contractKey<GDRV::IIpDeviceSearchResultEx>()), nullptr);

    IpDeviceDescription description;
    description.description = "{\"a\":1}";
    // The lookup yields a const void pointer already adjusted to the requested part. It may be
    // cast to just the type named by the key, since no further adjustment can take place.
    auto provider = static_cast<const GDRV::IDeviceDescriptionProvider*>(
        description.QueryConstContract(contractKey<GDRV::IDeviceDescriptionProvider>()));
    ASSERT_EQ(provider, static_cast<const GDRV::IDeviceDescriptionProvider*>(&description));
    // The provider part lies at another address than the whole object. A lookup that returned the
    // object's own address for this key would fail here.
    EXPECT_NE(static_cast<const void*>(provider), static_cast<const void*>(&description));
    EXPECT_STREQ(provider->GetDescription(), "{\"a\":1}");
    EXPECT_EQ(description.QueryConstContract(contractKey<IpDeviceDescription>()), &description);
    EXPECT_EQ(description.QueryConstContract(contractKey<IpDeviceSearchResult>()),
              static_cast<const IpDeviceSearchResult*>(&description));

    IpDeviceSearchResultEx ex;
    const IpDeviceSearchResult& resultPart = ex;
    const NetworkParamsInfo& paramsPart = ex;
    const void* root = ex.QueryConstContract(contractKey<IContract>());
    // The cast names the path through the search result interface, which pins down which IContract
    // address counts as the root of the object.
    EXPECT_EQ(root, static_cast<const IContract*>(static_cast<const GDRV::IIpDeviceSearchResult*>(&resultPart)));
    EXPECT_EQ(ex.QueryConstContract(contractKey<GDRV::IDeviceSearchResult>()), root);
    EXPECT_EQ(ex.QueryConstContract(contractKey<GDRV::IIpDeviceSearchResultEx>()),
              static_cast<const GDRV::IIpDeviceSearchResultEx*>(&ex));
    EXPECT_EQ(ex.QueryConstContract(contractKey<GDRV::INetworkParamsInfo>()),
              static_cast<const GDRV::INetworkParamsInfo*>(&paramsPart));
    EXPECT_EQ(ex.QueryConstContract(contractKey<NetworkParamsInfo>()), &paramsPart);
    EXPECT_EQ(ex.QueryConstContract(contractKey<IpDeviceSearchResult>()), &resultPart);
    EXPECT_EQ(ex.QueryContract(contractKey<IpDeviceSearchResultEx>()), &ex);
    // Reached through any of its parts, the answer is the same.
    EXPECT_EQ(paramsPart.QueryConstContract(contractKey<IpDeviceSearchResultEx>()), &ex);

    PrefixedIPAddress address;
    NetworkProtocol protocol;
    EXPECT_EQ(address.QueryConstContract(contractKey<PrefixedIPAddress>()), &address);
    EXPECT_EQ(protocol.QueryConstContract(contractKey<GDRV::INetworkProtocol>()),
              static_cast<const GDRV::INetworkProtocol*>(&protocol));
    // A key of an unrelated interface must give null, since callers cast the answer without a
    // further check.
    EXPECT_EQ(protocol.QueryConstContract(contractKey<GDRV::IPrefixedIPAddress>()), nullptr);
}
