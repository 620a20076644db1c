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

// Implements QueryContract by forwarding to QueryConstContract; the one place
// the const is cast away.
#define QRN8_QUERY_CONTRACT_FORWARD                                                                                    \
    void* QueryContract(const char* typeName) override {                                                               \
        return const_cast<void*>(QueryConstContract(typeName));                                                        \
    }

} // namespace QRN8
