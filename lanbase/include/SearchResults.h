// The records a driver describes a found device with, and the network
// parameters that travel with it in both directions. The interfaces cross module
// boundaries; the value classes are compiled into every module that builds or
// copies a record, so a receiver never relies on another module's layout except
// through the value-class keys below.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "Contract.h"

namespace QRN8 {
namespace GDRV {

// The part common to found devices, whether or not they are reached over IP. Further data is not
// added by widening this interface but asked for with QueryConstContract on the same record.
struct LANBASE_API IDeviceSearchResult : IContract {
    virtual const char* GetBrand() const = 0;
    virtual const char* GetModel() const = 0;
    virtual const char* GetFirmware() const = 0;
    virtual const char* GetDriverName() const = 0;
    // Packed like Version: major in bits 16-23, minor in 8-15, third number in 0-7.
    virtual int GetDriverVersion() const = 0;
};

struct LANBASE_API IIpDeviceSearchResult : IDeviceSearchResult {
    virtual const char* GetIpAddress() const = 0;
    virtual const char* GetExtraInfo() const = 0;
    // Hosts that drop duplicates treat a 17-character text as the device's identity.
    virtual const char* GetMacAddress() const = 0;
    virtual int GetPort() const = 0;
};

// Derives from IContract and not from the result interface, so it can't be reached by an upcast. A
// reader asks a result record for it by key and must expect null, as
// IpDeviceSearchResultEx::assign does.
struct LANBASE_API IIpDeviceSearchResultEx : IContract {
    virtual const char* GetSerialNumber() const = 0;
    virtual bool IsActivated() const = 0;
};

struct LANBASE_API IPrefixedIPAddress : IContract {
    virtual const char* GetAddress() const = 0;
    // Counts the leading network bits: 24 means an IPv4 mask of 24 one bits followed by 8 zero
    // bits.
    virtual unsigned short GetPrefixLength() const = 0;
};

// Kind 1 is the HTTP port, kind 4 the vendor SDK port; other kinds are carried as they are.
struct LANBASE_API INetworkProtocol : IContract {
    virtual int GetType() const = 0;
    virtual unsigned short GetPort() const = 0;
};

// A cursor over one list that starts before the first element.
struct LANBASE_API IBasicEnumerator : IContract {
    // Must succeed once before GetCurrent has an element to give, so the usual walk is Reset, then
    // MoveNext as the loop condition, then GetCurrent inside the loop.
    virtual bool MoveNext() = 0;
    virtual void Reset() = 0;
};

struct LANBASE_API IPrefixedIPAddressEnumerator : IBasicEnumerator {
    // The element the cursor last passed; null before the first.
    virtual IPrefixedIPAddress* GetCurrent() const = 0;
};

struct LANBASE_API INetworkProtocolEnumerator : IBasicEnumerator {
    virtual INetworkProtocol* GetCurrent() const = 0;
};

struct LANBASE_API INetworkParamsInfo : IContract {
    virtual const char* GetGateway() const = 0;
    // 1 when the device takes its address by DHCP.
    virtual int GetDhcpMode() const = 0;
    // The owned enumerators: the same object on every call, so a reader resets first.
    virtual IPrefixedIPAddressEnumerator* GetAddresses() const = 0;
    virtual INetworkProtocolEnumerator* GetProtocols() const = 0;
};

// Not a contract: a record offers it beside its result part.
struct LANBASE_API IDeviceDescriptionProvider {
    // Since this interface has no query method of its own, a holder of this pointer can't get from
    // it to the record's other contracts.
    virtual const char* GetDescription() const = 0;
    virtual ~IDeviceDescriptionProvider() = default;
};

} // namespace GDRV

namespace Utility {

namespace EnumeratorDetail {
// The element as its enumerator hands it out: a value element by address, a
// shared element by its pointer, a text by its characters.
template <class T> T* element(T& value) { return &value; }
// More specialised than the template above, so overload resolution prefers it for vectors of
// shared pointers. The raw pointer carries no ownership and may be null if the slot holds an empty
// pointer.
template <class T> T* element(boost::shared_ptr<T>& value) { return value.get(); }
inline const char* element(std::string& value) { return value.c_str(); }
} // namespace EnumeratorDetail

// Walks the owner's vector; it does not own it and is valid while the owner lives.
template <class Interface, class Vector> class BasicEnumeratorImpl final : public Interface {
public:
    using Element = typename Vector::value_type;

    // Stores only the address of the vector object. Assigning to that vector or growing it keeps
    // the enumerator usable, while copying or moving its owner needs a new enumerator for the new
    // vector.
    explicit BasicEnumeratorImpl(Vector* items) : items_(items) {}
    // A copied enumerator would go on walking the first owner's vector, so owners have to build or
    // keep their own.
    BasicEnumeratorImpl(const BasicEnumeratorImpl&) = delete;
    BasicEnumeratorImpl& operator=(const BasicEnumeratorImpl&) = delete;

    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<Interface, IContract>(this, typeName);
    }
    QRN8_QUERY_CONTRACT_FORWARD

    bool MoveNext() override {
        // At the end the cursor stays on the last element. With two elements the calls give true,
        // true, false, position_ remains 2, and GetCurrent still returns the second element. The
        // size is read on each call, so elements appended later are reached by further calls.
        if (position_ >= items_->size())
            return false;
        ++position_;
        return true;
    }
    void Reset() override { position_ = 0; }

    // The list may have been replaced under the cursor: never hand out a stale slot.
    decltype(std::declval<Interface&>().GetCurrent()) GetCurrent() const override {
        // If position_ is 3 and the list shrinks to one element, 3 > 1 gives null instead of a
        // read past the end. MoveNext then also returns false until Reset or until the list grows
        // again.
        if (position_ == 0 || position_ > items_->size())
            return nullptr;
        // position_ counts the elements passed, so the current one lies one below it: after the
        // first MoveNext it is 1 and the slot is 0.
        return EnumeratorDetail::element((*items_)[position_ - 1]);
    }

private:
    // Not owned. It has to outlive the enumerator, which holds because each owner keeps both the
    // vector and the enumerator as members.
    Vector* items_;
    std::size_t position_ = 0; // number of elements passed
};

} // namespace Utility

namespace MMD {

namespace RecordDetail {
// Turns null into an empty string, because std::string can't be built from null, and detaches the
// text from the memory of the record it came from.
inline std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}
// A null text from an interface equals an empty stored text and nothing else.
inline bool sameText(const std::string& stored, const char* other) {
    if (other == nullptr)
        return stored.empty();
    // The length check comes first so that memcmp never reads beyond the shorter text: stored "AB"
    // against "ABC" is 2 against 3 and fails without comparing bytes. The comparison is exact,
    // including letter case.
    return std::strlen(other) == stored.size() && std::memcmp(other, stored.data(), stored.size()) == 0;
}
} // namespace RecordDetail

// An owning copy of one found device. The text getters return pointers into the public string
// members, so a returned pointer holds only until that member is changed or the record is
// destroyed.
class IpDeviceSearchResult : public GDRV::IIpDeviceSearchResult {
public:
    IpDeviceSearchResult() = default;
    IpDeviceSearchResult(const IpDeviceSearchResult&) = default;
    IpDeviceSearchResult(IpDeviceSearchResult&&) = default;
    IpDeviceSearchResult& operator=(const IpDeviceSearchResult&) = default;
    IpDeviceSearchResult& operator=(IpDeviceSearchResult&&) = default;
    ~IpDeviceSearchResult() override = default;

    // Copies through the interface, so the source may come from another module with a different
    // layout. Only the nine basic values are taken; anything else the source offers has to be
    // queried separately.
    explicit IpDeviceSearchResult(const GDRV::IIpDeviceSearchResult& source)
        : brand(RecordDetail::text(source.GetBrand())), model(RecordDetail::text(source.GetModel())),
          firmware(RecordDetail::text(source.GetFirmware())), ipAddress(RecordDetail::text(source.GetIpAddress())),
          extraInfo(RecordDetail::text(source.GetExtraInfo())), macAddress(RecordDetail::text(source.GetMacAddress())),
          driverName(RecordDetail::text(source.GetDriverName())), driverVersion(source.GetDriverVersion()),
          port(source.GetPort()) {}

    const void* QueryConstContract(const char* typeName) const override {
        // These three interfaces form one inheritance chain, so one pointer answers for all of
        // them. It is cast to the interface before it turns into const void*, since the receiver
        // casts it back without knowing this class.
        if (isContractKey<IContract>(typeName) || isContractKey<GDRV::IDeviceSearchResult>(typeName) ||
            isContractKey<GDRV::IIpDeviceSearchResult>(typeName))
            return static_cast<const GDRV::IIpDeviceSearchResult*>(this);
        // This key gives access to the members themselves and not just the getters, so the
        // receiver must have been compiled with the same class layout.
        if (isContractKey<IpDeviceSearchResult>(typeName))
            return this;
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD

    const char* GetBrand() const override { return brand.c_str(); }
    const char* GetModel() const override { return model.c_str(); }
    const char* GetFirmware() const override { return firmware.c_str(); }
    const char* GetDriverName() const override { return driverName.c_str(); }
    int GetDriverVersion() const override { return driverVersion; }
    const char* GetIpAddress() const override { return ipAddress.c_str(); }
    const char* GetExtraInfo() const override { return extraInfo.c_str(); }
    const char* GetMacAddress() const override { return macAddress.c_str(); }
    int GetPort() const override { return port; }

    // All nine values, in the order hosts compare them to drop a repeated report.
    bool operator==(const GDRV::IIpDeviceSearchResult& other) const {
        // The string comparisons come first, and the chain stops at the first difference. Data
        // added by derived classes takes no part: two extended records that differ only in serial
        // number or address lists compare equal here.
        return RecordDetail::sameText(brand, other.GetBrand()) && RecordDetail::sameText(model, other.GetModel()) &&
               RecordDetail::sameText(firmware, other.GetFirmware()) &&
               RecordDetail::sameText(ipAddress, other.GetIpAddress()) &&
               RecordDetail::sameText(extraInfo, other.GetExtraInfo()) &&
               RecordDetail::sameText(macAddress, other.GetMacAddress()) &&
               RecordDetail::sameText(driverName, other.GetDriverName()) && driverVersion == other.GetDriverVersion() &&
               port == other.GetPort();
    }
    bool operator!=(const GDRV::IIpDeviceSearchResult& other) const { return !(*this == other); }

    std::string brand;
    std::string model;
    std::string firmware;
    std::string ipAddress;
    std::string extraInfo;
    std::string macAddress;
    std::string driverName;
    // Version 2.5.7 is packed as 0x020507, which is 2 * 65536 + 5 * 256 + 7 = 132359.
    int driverVersion = 0;
    int port = 0;
};

// The result of the generic autodetect: a record with a description text.
class IpDeviceDescription : public IpDeviceSearchResult, public GDRV::IDeviceDescriptionProvider {
public:
    IpDeviceDescription() = default;
    IpDeviceDescription(const IpDeviceDescription&) = default;
    IpDeviceDescription(IpDeviceDescription&&) = default;
    IpDeviceDescription& operator=(const IpDeviceDescription&) = default;
    IpDeviceDescription& operator=(IpDeviceDescription&&) = default;
    ~IpDeviceDescription() override = default;

    const void* QueryConstContract(const char* typeName) const override {
        // Overrides the base version completely, so the base's keys have to be repeated here or
        // they would no longer be answered.
        if (isContractKey<IContract>(typeName) || isContractKey<GDRV::IDeviceSearchResult>(typeName) ||
            isContractKey<GDRV::IIpDeviceSearchResult>(typeName))
            return static_cast<const GDRV::IIpDeviceSearchResult*>(this);
        // The provider is a second base that lies at another address within the object. The cast
        // moves the pointer there; returning plain this would make the receiver call through the
        // wrong virtual table.
        if (isContractKey<GDRV::IDeviceDescriptionProvider>(typeName))
            return static_cast<const GDRV::IDeviceDescriptionProvider*>(this);
        if (isContractKey<IpDeviceSearchResult>(typeName))
            return static_cast<const IpDeviceSearchResult*>(this);
        if (isContractKey<IpDeviceDescription>(typeName))
            return this;
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD

    const char* GetDescription() const override { return description.c_str(); }

    // Not part of operator==, which the class inherits unchanged, so records that differ only here
    // count as equal.
    std::string description;
};

// Element type of the address list. It is kept by value and handed out by address, so a pointer
// from the enumerator is valid only until the list changes.
class PrefixedIPAddress : public GDRV::IPrefixedIPAddress {
public:
    PrefixedIPAddress() = default;
    PrefixedIPAddress(std::string address_, unsigned short prefixLength_)
        : address(std::move(address_)), prefixLength(prefixLength_) {}
    PrefixedIPAddress(const PrefixedIPAddress&) = default;
    PrefixedIPAddress(PrefixedIPAddress&&) = default;
    PrefixedIPAddress& operator=(const PrefixedIPAddress&) = default;
    PrefixedIPAddress& operator=(PrefixedIPAddress&&) = default;
    ~PrefixedIPAddress() override = default;

    const void* QueryConstContract(const char* typeName) const override {
        if (isContractKey<IContract>(typeName) || isContractKey<GDRV::IPrefixedIPAddress>(typeName))
            return static_cast<const GDRV::IPrefixedIPAddress*>(this);
        if (isContractKey<PrefixedIPAddress>(typeName))
            return this;
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD

    const char* GetAddress() const override { return address.c_str(); }
    unsigned short GetPrefixLength() const override { return prefixLength; }

    std::string address;
    unsigned short prefixLength = 0;
};

// Pairs a protocol kind with its port. The kind is not checked against known values, so an
// unfamiliar one passes through copies unchanged.
class NetworkProtocol : public GDRV::INetworkProtocol {
public:
    NetworkProtocol() = default;
    NetworkProtocol(int type_, unsigned short port_) : type(type_), port(port_) {}
    NetworkProtocol(const NetworkProtocol&) = default;
    NetworkProtocol(NetworkProtocol&&) = default;
    NetworkProtocol& operator=(const NetworkProtocol&) = default;
    NetworkProtocol& operator=(NetworkProtocol&&) = default;
    ~NetworkProtocol() override = default;

    const void* QueryConstContract(const char* typeName) const override {
        if (isContractKey<IContract>(typeName) || isContractKey<GDRV::INetworkProtocol>(typeName))
            return static_cast<const GDRV::INetworkProtocol*>(this);
        if (isContractKey<NetworkProtocol>(typeName))
            return this;
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD

    int GetType() const override { return type; }
    unsigned short GetPort() const override { return port; }

    int type = 0;
    unsigned short port = 0;
};

// Keeps one invariant through every constructor and assignment: each enumerator points at the list
// inside this same object. That is why the copy and move operations are written out; default ones
// would share the enumerators through their shared pointers, and a copy would walk the source's
// lists, even after the source is gone.
class NetworkParamsInfo : public GDRV::INetworkParamsInfo {
public:
    using AddressEnumerator =
        Utility::BasicEnumeratorImpl<GDRV::IPrefixedIPAddressEnumerator, std::vector<PrefixedIPAddress>>;
    using ProtocolEnumerator =
        Utility::BasicEnumeratorImpl<GDRV::INetworkProtocolEnumerator, std::vector<NetworkProtocol>>;

    NetworkParamsInfo() { makeEnumerators(); }
    // A copy walks its own lists with its own enumerators, never the source's.
    NetworkParamsInfo(const NetworkParamsInfo& other)
        : gateway(other.gateway), dhcpMode(other.dhcpMode), addresses(other.addresses), protocols(other.protocols) {
        makeEnumerators();
    }
    // The enumerators are not moved along, since they point at the source's vectors. New ones are
    // allocated, so this constructor can throw and is not noexcept.
    NetworkParamsInfo(NetworkParamsInfo&& other)
        : gateway(std::move(other.gateway)), dhcpMode(other.dhcpMode), addresses(std::move(other.addresses)),
          protocols(std::move(other.protocols)) {
        makeEnumerators();
        // The source keeps its enumerators and stays usable. With its cursors back at the start,
        // it can be filled again and walked from the first element.
        other.resetCursors();
    }
    // Keeps the existing enumerators: the vectors are the same objects with new contents, so
    // enumerator pointers handed out earlier stay valid. Only the cursors have to go back, as they
    // counted elements of the old lists.
    NetworkParamsInfo& operator=(const NetworkParamsInfo& other) {
        if (this != &other) {
            gateway = other.gateway;
            dhcpMode = other.dhcpMode;
            addresses = other.addresses;
            protocols = other.protocols;
            resetCursors();
        }
        return *this;
    }
    NetworkParamsInfo& operator=(NetworkParamsInfo&& other) {
        if (this != &other) {
            gateway = std::move(other.gateway);
            dhcpMode = other.dhcpMode;
            addresses = std::move(other.addresses);
            protocols = std::move(other.protocols);
            resetCursors();
            // Both sides now hold changed lists, so the cursors of both start over.
            other.resetCursors();
        }
        return *this;
    }
    ~NetworkParamsInfo() override = default;

    // At this point the enumerators don't exist yet, so assignNetworkParams runs with null
    // pointers here and resetCursors has to allow for that.
    explicit NetworkParamsInfo(const GDRV::INetworkParamsInfo& source) {
        assignNetworkParams(source);
        makeEnumerators();
    }

    const void* QueryConstContract(const char* typeName) const override {
        if (isContractKey<IContract>(typeName) || isContractKey<GDRV::INetworkParamsInfo>(typeName))
            return static_cast<const GDRV::INetworkParamsInfo*>(this);
        if (isContractKey<NetworkParamsInfo>(typeName))
            return this;
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD

    const char* GetGateway() const override { return gateway.c_str(); }
    int GetDhcpMode() const override { return dhcpMode; }
    // A raw pointer to an enumerator that this record owns: the caller must not delete it or use
    // it after the record is gone. Its cursor is shared by everyone who reads this record.
    GDRV::IPrefixedIPAddressEnumerator* GetAddresses() const override { return addressEnumerator_.get(); }
    GDRV::INetworkProtocolEnumerator* GetProtocols() const override { return protocolEnumerator_.get(); }

    std::string gateway;
    int dhcpMode = 0;
    // Both lists are public and may be edited directly. The enumerators see the change at once,
    // but their cursors are not reset by it.
    std::vector<PrefixedIPAddress> addresses;
    std::vector<NetworkProtocol> protocols;

protected:
    // Gateway, DHCP mode and both lists through the source's getters; the
    // enumerators stay over this object's own lists.
    void assignNetworkParams(const GDRV::INetworkParamsInfo& source) {
        gateway = RecordDetail::text(source.GetGateway());
        dhcpMode = source.GetDhcpMode();
        // The new lists are built aside and swapped in at the end. The source may be this very
        // object, and then the walk below reads the list that is about to be replaced; clearing it
        // first would lose the data.
        std::vector<PrefixedIPAddress> newAddresses;
        if (GDRV::IPrefixedIPAddressEnumerator* walk = source.GetAddresses()) {
            // The source returns its shared enumerator wherever the last reader left it. The walk
            // then leaves it at the end, so copying from a const source still moves its cursor.
            walk->Reset();
            while (walk->MoveNext())
                if (const GDRV::IPrefixedIPAddress* item = walk->GetCurrent())
                    newAddresses.emplace_back(RecordDetail::text(item->GetAddress()), item->GetPrefixLength());
        }
        std::vector<NetworkProtocol> newProtocols;
        // A source that returns null instead of an enumerator yields an empty list; it does not
        // keep the old entries.
        if (GDRV::INetworkProtocolEnumerator* walk = source.GetProtocols()) {
            walk->Reset();
            while (walk->MoveNext())
                if (const GDRV::INetworkProtocol* item = walk->GetCurrent())
                    newProtocols.emplace_back(item->GetType(), item->GetPort());
        }
        addresses = std::move(newAddresses);
        protocols = std::move(newProtocols);
        // Needed when a filled record is assigned again, so that the next walk starts at the first
        // new element.
        resetCursors();
    }

private:
    // Must run in each constructor, since GetAddresses and GetProtocols return null until then. It
    // takes the addresses of this object's members, so it can't be replaced by copying the
    // pointers of another record.
    void makeEnumerators() {
        addressEnumerator_ = boost::make_shared<AddressEnumerator>(&addresses);
        protocolEnumerator_ = boost::make_shared<ProtocolEnumerator>(&protocols);
    }
    void resetCursors() {
        // Null only while the constructor that reads from an interface is still running, before
        // makeEnumerators.
        if (addressEnumerator_)
            addressEnumerator_->Reset();
        if (protocolEnumerator_)
            protocolEnumerator_->Reset();
    }

    // Declared after the lists, so the enumerators are destroyed before the vectors they point at.
    boost::shared_ptr<AddressEnumerator> addressEnumerator_;
    boost::shared_ptr<ProtocolEnumerator> protocolEnumerator_;
};

// The record of the extended searches and the row record of the desktop table.
class IpDeviceSearchResultEx : public GDRV::IIpDeviceSearchResultEx,
                               public IpDeviceSearchResult,
                               public NetworkParamsInfo {
public:
    // The default copy and move operations suffice because NetworkParamsInfo rebinds its
    // enumerators itself and the remaining members are plain values.
    IpDeviceSearchResultEx() = default;
    IpDeviceSearchResultEx(const IpDeviceSearchResultEx&) = default;
    IpDeviceSearchResultEx(IpDeviceSearchResultEx&&) = default;
    IpDeviceSearchResultEx& operator=(const IpDeviceSearchResultEx&) = default;
    IpDeviceSearchResultEx& operator=(IpDeviceSearchResultEx&&) = default;
    ~IpDeviceSearchResultEx() override = default;

    // Takes what the source offers; a part the source does not answer keeps its values.
    void assign(const GDRV::IIpDeviceSearchResult& source) {
        // Each text is copied into a temporary before the member changes, so assigning a record to
        // itself is harmless even though the getters point into the same strings.
        brand = RecordDetail::text(source.GetBrand());
        model = RecordDetail::text(source.GetModel());
        firmware = RecordDetail::text(source.GetFirmware());
        driverName = RecordDetail::text(source.GetDriverName());
        driverVersion = source.GetDriverVersion();
        port = source.GetPort();
        ipAddress = RecordDetail::text(source.GetIpAddress());
        extraInfo = RecordDetail::text(source.GetExtraInfo());
        macAddress = RecordDetail::text(source.GetMacAddress());
        // Asked by interface key, so a record from any module can supply these two values. For a
        // source that answers neither this key nor the one below, serial number, activation,
        // gateway, DHCP mode and both lists stay as they were before the call.
        if (auto ex = static_cast<const GDRV::IIpDeviceSearchResultEx*>(
                source.QueryConstContract(contractKey<GDRV::IIpDeviceSearchResultEx>()))) {
            serialNumber = RecordDetail::text(ex->GetSerialNumber());
            activated = ex->IsActivated();
        }
        // Only records built from this header qualify: their layout is known.
        if (auto params =
                static_cast<const NetworkParamsInfo*>(source.QueryConstContract(contractKey<NetworkParamsInfo>())))
            assignNetworkParams(*params);
    }

    const void* QueryConstContract(const char* typeName) const override {
        // IContract is a base three times over, once through each parent, so a direct conversion
        // to it would be ambiguous. The key is always answered through the search result part,
        // which gives the record one consistent identity.
        if (isContractKey<IContract>(typeName) || isContractKey<GDRV::IDeviceSearchResult>(typeName) ||
            isContractKey<GDRV::IIpDeviceSearchResult>(typeName))
            return static_cast<const GDRV::IIpDeviceSearchResult*>(this);
        // Each of the following casts selects a different part of the object, and these parts lie
        // at different addresses. A new base needs its own branch here, or queries for it return
        // null.
        if (isContractKey<GDRV::IIpDeviceSearchResultEx>(typeName))
            return static_cast<const GDRV::IIpDeviceSearchResultEx*>(this);
        if (isContractKey<GDRV::INetworkParamsInfo>(typeName))
            return static_cast<const GDRV::INetworkParamsInfo*>(this);
        if (isContractKey<IpDeviceSearchResult>(typeName))
            return static_cast<const IpDeviceSearchResult*>(this);
        if (isContractKey<NetworkParamsInfo>(typeName))
            return static_cast<const NetworkParamsInfo*>(this);
        if (isContractKey<IpDeviceSearchResultEx>(typeName))
            return this;
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD

    const char* GetSerialNumber() const override { return serialNumber.c_str(); }
    bool IsActivated() const override { return activated; }

    std::string serialNumber;
    // Stays false until a source that answers the extended interface reports otherwise, so false
    // can also mean that the state was not reported.
    bool activated = false;
};

} // namespace MMD
} // namespace QRN8
