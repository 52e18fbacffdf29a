#pragma once

// The static description of web-service contracts: what a type class, an
// array or enumeration type and an interface look like. Generated units
// define these as constant data (no start-up cost, no allocation); the
// registries refer to them while the unit that defines them is loaded.

#include <QtGlobal>

namespace zelta::soap {

class TRemotable;

// How a value is held in memory and written in XML.
enum class Kind : quint8 {
    String,      // QString
    Int,         // int
    Int64,       // qint64
    Bool,        // bool
    Double,      // double
    UByte,       // quint8
    Short,       // qint16
    Enum,        // int holding the ordinal
    Object,      // TRemotable* (owned)
    Array,       // see ArrayInfo: ObjectArray, QStringList, QList<int>, QList<qint64>, QByteArray
    DateTime,    // TRemotable* holding a TXSDateTime (owned)
    Decimal,     // TRemotable* holding a TXSDecimal (owned)
    XmlDocument, // QString holding one XML element (an embedded schema)
    Bytes,       // QByteArray written as base64
    Variant,     // TVariant: any value, written with its xsi:type (XML anyType)
};

// Member (and parameter/result) flags, by their XML Schema meaning.
enum Flag : quint8 {
    Optional = 1,    // minOccurs="0": written only when its specified flag is set
    Nillable = 2,    // may carry xsi:nil
    Unqualified = 4, // element in no namespace
    Unbounded = 8,   // array written as repeated elements, no wrapper
    Reference = 16,  // reference to a global element
};

struct ClassInfo;
struct ArrayInfo;
struct EnumInfo;
struct AliasInfo;

struct TypeRef {
    Kind kind = Kind::String;
    const void* info = nullptr; // ClassInfo, ArrayInfo, EnumInfo or AliasInfo by kind
    // A value kind (Int, Int64, Bool, Double, UByte, Short, Enum) held as
    // std::optional of its type, so it can be nil: the XML nil of a
    // nullable value. Text, objects, wrappers and variants have a null of
    // their own and ignore it.
    bool nullable = false;

    const ClassInfo* cls() const { return static_cast<const ClassInfo*>(info); }
    const ArrayInfo* array() const { return static_cast<const ArrayInfo*>(info); }
    const EnumInfo* enumeration() const { return static_cast<const EnumInfo*>(info); }
};

struct MemberInfo {
    const char* name;
    TypeRef type;
    quint8 flags;
    void* (*field)(TRemotable*);     // address of the member's storage
    bool* (*specified)(TRemotable*); // its specified flag; null for a required member
};

struct ClassInfo {
    const char* className; // C++ class name (with its numeric suffix, if any)
    const char* xmlName;   // schema name
    const ClassInfo* base; // the class this one extends, or null
    TRemotable* (*create)();
    const MemberInfo* members; // own members only, in schema order
    int memberCount;
};

// A dynamic array type: ArrayOfX. Its items are of one kind; object items
// name their class, enumeration items their enumeration (held as QList<int>
// of ordinals), variant items are QList<TVariant>.
struct ArrayInfo {
    const char* name;
    TypeRef item;
};

struct EnumInfo {
    const char* name;
    const char* const* literals; // in published order
    int count;
};

// A named simple type carried as text (a result declared as its own type).
struct AliasInfo {
    const char* name;
};

enum class ParamMode : quint8 { In, InOut, Out };

struct ParamInfo {
    const char* name;
    TypeRef type;
    ParamMode mode;
};

// The unit a registration comes from, by name (a unit's registrations are
// removed together when its code goes away).
struct UnitInfo {
    const char* name;
};

struct OperationInfo {
    const char* name;
    const ParamInfo* params;
    int paramCount;
    bool hasResult;
    TypeRef result;
};

struct InterfaceInfo {
    const char* name;
    const char* guid; // the registry's key
    const OperationInfo* operations;
    int operationCount;
};

// Storage address helpers for generated member tables.
template <class C, auto M> void* fieldOf(TRemotable* o) {
    return &(static_cast<C*>(o)->*M);
}
template <class C, auto M> bool* flagOf(TRemotable* o) {
    return &(static_cast<C*>(o)->*M);
}
template <class C> TRemotable* createOf() {
    return new C();
}

} // namespace zelta::soap
