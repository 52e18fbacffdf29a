#pragma once

#include "platform/soap/Registry.h"
#include "platform/soap/Remotable.h"

#include <QByteArray>

namespace zelta::soap {

// What a response may cost before it is refused.
struct ReaderLimits {
    qsizetype maxDocument = 64 * 1024 * 1024; // bytes of the whole response
    qsizetype maxText = 4 * 1024 * 1024;      // characters of one text value
    int maxDepth = 128;                       // element nesting
};

// Reads the SOAP 1.1 response of one operation: the result into `result`
// (the storage its kind names; ignored when the operation has none) and, in
// RPC/encoded style, the in-out and output parameters into `args`.
// A fault is thrown as SoapFault; anything the contract does not describe
// (unknown elements, wrong types, DTDs and entities, oversized text) as
// SoapError. Nothing outside the text given is ever read.
void readResponse(const QByteArray& xml, const InterfaceEntry& iface, const OperationInfo& op,
                  void* result, void* const* args, const ReaderLimits& limits = {});

// A standalone element read into a new object of `cls` (round trips, tests).
TRemotable* readObject(const QByteArray& xml, const ClassInfo& cls,
                       const ReaderLimits& limits = {});

} // namespace zelta::soap
