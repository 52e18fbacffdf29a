#pragma once

#include "platform/soap/Registry.h"
#include "platform/soap/Remotable.h"

#include <QByteArray>

namespace zelta::soap {

// What a response may cost before it is refused. One text may be as long as
// the document allows (a base64 document carried as text).
struct ReaderLimits {
    qsizetype maxDocument = 64 * 1024 * 1024; // bytes of the whole response
    int maxDepth = 128;                       // element nesting
};

// Reads the SOAP 1.1 response of one operation: the result into `result`
// (the storage its kind names; ignored when the operation has none) and, in
// RPC/encoded style, the in-out and output parameters into `args`.
// `charset` is the one the transport declared (HTTP Content-Type); it wins
// over the document's own declaration, as a text/xml body's charset does.
// A fault is thrown as SoapFault; what is unsafe or malformed (DTDs and
// entities, too deep or too large, a declared member of the wrong type) as
// SoapError. An element a type does not declare is kept with the object
// (TRemotable::openContent). Nothing outside the text given is ever read.
void readResponse(const QByteArray& xml, const InterfaceEntry& iface, const OperationInfo& op,
                  void* result, void* const* args, const ReaderLimits& limits = {},
                  const QByteArray& charset = {});

// A standalone element read into a new object of `cls` (round trips, tests).
TRemotable* readObject(const QByteArray& xml, const ClassInfo& cls,
                       const ReaderLimits& limits = {});

// A standalone element read into any value (round trips, tests).
void readValue(const QByteArray& xml, const TypeRef& type, void* value,
               const ReaderLimits& limits = {});

} // namespace zelta::soap
