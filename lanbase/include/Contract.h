// The root of every interface that crosses a module boundary.
#pragma once

#include <cstring>
#include <typeinfo>

#include "LanbaseExport.h"

namespace QRN8 {

// The key an interface is asked for by: the run-time type name of the type. Both
// the asking and the answering side compute it, so all modules agree as long as
// they are built with the same compiler.
template <class T> inline const char* contractKey() { return typeid(T).name(); }

// True when a key names the interface T.
template <class T> inline bool isContractKey(const char* typeName) {
    return typeName != nullptr && std::strcmp(typeName, contractKey<T>()) == 0;
}

struct LANBASE_API IContract {
    virtual void* QueryContract(const char* typeName) = 0;
    virtual const void* QueryConstContract(const char* typeName) const = 0;
    virtual ~IContract() = default;
};

struct LANBASE_API IDestroyable : IContract {
    virtual void Destroy() = 0;
};

// Typed front of QueryContract: null when the object does not offer T.
template <class T> inline T* queryContract(IContract* object) {
    return object ? static_cast<T*>(object->QueryContract(contractKey<T>())) : nullptr;
}

// Deleter of a shared pointer to an object released by its own Destroy (a
// driver's search, autodetect tool, device): the holder never deletes it.
template <class T> struct CheckedDestroy {
    void operator()(T* object) const {
        if (object)
            object->Destroy();
    }
};

// An entry of answerContracts: the keys Keys..., compared in this order, each answered by the object seen as As.
template <class As, class... Keys> struct ContractsAs {};

namespace ContractDetail {

template <class Entry> struct Answer {
    template <class Object> static const void* find(const Object* self, const char* typeName) {
        return isContractKey<Entry>(typeName) ? static_cast<const Entry*>(self) : nullptr;
    }
};

template <class As, class... Keys> struct Answer<ContractsAs<As, Keys...>> {
    template <class Object> static const void* find(const Object* self, const char* typeName) {
        return (isContractKey<Keys>(typeName) || ...) ? static_cast<const As*>(self) : nullptr;
    }
};

} // namespace ContractDetail

// A QueryConstContract answer over a list of contracts, compared with the key in the order given: an interface I
// answers the key of I with the object seen as I, a ContractsAs entry its keys. Null when none matches (a null key
// included), so a caller falls back to its base: `if (auto* c = answerContracts<...>(this, name)) return c;`.
template <class... Entries, class Object> const void* answerContracts(const Object* self, const char* typeName) {
    const void* answer = nullptr;
    static_cast<void>((((answer = ContractDetail::Answer<Entries>::find(self, typeName)) != nullptr) || ...));
    return answer;
}

// Implements QueryContract by forwarding to QueryConstContract; the one place
// the const is cast away.
#define QRN8_QUERY_CONTRACT_FORWARD                                                                                    \
    void* QueryContract(const char* typeName) override {                                                               \
        return const_cast<void*>(QueryConstContract(typeName));                                                        \
    }

} // namespace QRN8
