#pragma once

#include "platform/soap/Registry.h"
#include "platform/soap/Remotable.h"

#include <QByteArray>

namespace zelta::soap {

inline constexpr char kSoapEnvNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kSoapEncNs[] = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr char kXsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char kXsdNs[] = "http://www.w3.org/2001/XMLSchema";
// The published WCF namespaces: data contracts (followed by the dotted
// namespace of the service), arrays of plain values and the message stream.
inline constexpr char kWcfDataContractNs[] = "http://schemas.datacontract.org/2004/07/";
inline constexpr char kWcfArraysNs[] = "http://schemas.microsoft.com/2003/10/Serialization/Arrays";
inline constexpr char kWcfMessageNs[] = "http://schemas.microsoft.com/Message";

// The SOAP 1.1 request for one operation. `args` holds one address per
// declared parameter (the storage its kind names; output parameters are
// skipped). Document/literal when the interface registered the document
// option, RPC/encoded otherwise. The text is in the interface's encoding.
QByteArray serializeRequest(const InterfaceEntry& iface, const OperationInfo& op,
                            void* const* args);

// One type object written as a standalone element (round trips, tests).
QByteArray serializeObject(const TRemotable* object, const QString& ns, const QString& elementName);

// Any value (object, array, simple) written as a standalone element.
// `flags` and `itemName` as a parameter record gives them.
QByteArray serializeValue(const TypeRef& type, const void* value, const QString& ns,
                          const QString& elementName, quint8 flags = Nillable,
                          const QString& itemName = {});

// The XML Schema name of a simple kind ("string", "int", ..., "anyType").
QString simpleXsdName(Kind k);
// The element name of an array's items when none is registered: the item
// type's XML name, or the XML Schema name of a simple item.
QString defaultItemName(const TypeRef& item);

// The HTTP content type for a request of the interface.
QByteArray contentTypeFor(const InterfaceEntry& iface);
QString encodingOf(const InterfaceEntry& iface); // "utf-8" when none is registered

} // namespace zelta::soap
