// A stand-in for an ONVIF plug-in: a module that links onvif_soap and reports which copy of the generated
// code and of the runtime's callbacks it reaches.
#include "soapH.h"

extern "C" const void* standInGetElement() {
    return reinterpret_cast<const void*>(&soap_getelement);
}
extern "C" const void* standInNamespaces() {
    return namespaces;
}
extern "C" const void* standInDeserializer() {
    return reinterpret_cast<const void*>(&soap_in__tds__GetServicesResponse);
}
