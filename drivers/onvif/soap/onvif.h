// gSOAP interface of the ONVIF services this system talks to. One soapcpp2 run over this file generates the
// records, the client calls, the server skeleton and the namespace table for every ONVIF module.
//
// Written by hand: each service file declares its records in schema order and occurrence (optional = pointer,
// unbounded = std::vector<T*>, attributes with @). Children that nothing reads are left out of responses or kept as
// xsd__anyType; strict mode stays off, so unknown elements are skipped on input.

#import "stlvector.h"
#import "dom.h"
#import "wsse.h"
#import "wsdd5.h"

// Schema built-in types that the records use.
typedef std::string xsd__token;
typedef std::string xsd__anyURI;
typedef std::string xsd__QName;
typedef std::string xsd__duration;
typedef std::string xsd__hexBinary;
typedef std::string xsd__anySimpleType;
typedef std::string xsd__date;
typedef std::string xsd__time;
typedef LONG64 xsd__integer;
typedef ULONG64 xsd__nonNegativeInteger;
typedef ULONG64 xsd__positiveInteger;
class xsd__base64Binary
{
    unsigned char *__ptr;
    int __size;
    @ char *id;
    @ char *type;
    @ char *options;
};

// The namespace table gets an explicit prefix for every namespace, in this order.
//gsoap tt     schema namespace: http://www.onvif.org/ver10/schema
//gsoap tt     schema elementForm: qualified
//gsoap tt     schema attributeForm: unqualified
//gsoap ter    schema namespace: http://www.onvif.org/ver10/error
//gsoap dn     schema namespace: http://www.onvif.org/ver10/network/wsdl
//gsoap wsnt   schema namespace: http://docs.oasis-open.org/wsn/b-2
//gsoap wsnt   schema elementForm: qualified
//gsoap wsnt   schema attributeForm: unqualified
//gsoap wstop  schema namespace: http://docs.oasis-open.org/wsn/t-1
//gsoap wstop  schema elementForm: qualified
//gsoap wstop  schema attributeForm: unqualified
//gsoap wsrfbf schema namespace: http://docs.oasis-open.org/wsrf/bf-2
//gsoap wsrfbf schema elementForm: qualified
//gsoap wsrfbf schema attributeForm: unqualified
//gsoap wsrfr  schema namespace: http://docs.oasis-open.org/wsrf/r-2
//gsoap wsrfr  schema elementForm: qualified
//gsoap wsrfr  schema attributeForm: unqualified

// Free header elements written as literal XML, in order (reference parameters of a subscription).
mutable struct SOAP_ENV__Header
{
    int __sizeExtra;
    _XML *__extra;
};

// ONVIF error subcodes (env:Sender/ter:InvalidArgVal ...), read and written as QNames.
enum ter__Error
{
    ter__ActionNotSupported,
    ter__InvalidArgVal,
    ter__InvalidArgs,
    ter__NotAuthorized,
    ter__OperationProhibited,
    ter__NoProfile,
    ter__NoConfig,
    ter__NoSource,
    ter__ConfigModify,
    ter__ConfigurationConflict,
    ter__MaxNVTProfiles,
    ter__InvalidStreamSetup,
    ter__NoPTZProfile,
    ter__NoToken,
    ter__Action,
    ter__Receiver,
    ter__Sender
};

// The device type that a WS-Discovery probe asks for.
enum dn__ProbeType
{
    dn__NetworkVideoTransmitter
};

// WS-BaseFaults and WS-Resource faults that subscription managers return.
class wsrfbf__BaseFaultType
{
  public:
    xsd__dateTime Timestamp 1;
    std::string* ErrorCode 0;
    std::vector<std::string> Description 0;
};
class wsrfr__ResourceUnknownFaultType : public wsrfbf__BaseFaultType
{
  public:
};

#import "onvif_tt.h"
// The root elements of a metadata stream.
typedef tt__MetadataStream _tt__MetadataStream;

#import "onvif_tds.h"
#import "onvif_trt.h"
#import "onvif_ns2.h"
#import "onvif_tmd.h"
#import "onvif_timg.h"
#import "onvif_tptz.h"
#import "onvif_tev.h"
#import "onvif_tan.h"
#import "onvif_tse.h"
