#pragma once

#include "platform/soap/Types.h"

#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QString>
#include <functional>
#include <optional>

namespace zelta::soap {

// The unit a registration comes from. Entries are removed by unit when the
// unit's code goes away (module unload), so the process-wide registries
// never keep descriptions that point into unloaded code.
using UnitId = const UnitInfo*;

// Parses attribute text in the bracketed form `[Key="value", Key2="v"]`.
// Throws SoapError on anything else.
QHash<QString, QString> parseAttributes(const QString& text);

// Registrations a module hands over to run when the registries are first
// consulted. A module describing hundreds of contracts then loads without
// building them, and a module that never calls a service never builds them at
// all; every look-up, and every registration made later, still finds them in
// the order they were handed over.
using DeferredRegistration = quint64;
DeferredRegistration deferRegistrations(std::function<void()> registerAll);
// Drops registrations that have not run yet. True when they had not run (and
// so left nothing to unregister); false when they already ran.
bool cancelDeferredRegistrations(DeferredRegistration id);
// Runs whatever is still deferred; each registry does so before it answers.
void runDeferredRegistrations();

enum InvokeOption : quint8 { ioDefault = 0, ioDocument = 1 };

struct OperationEntry {
    QString returnName; // registered result element name, or empty
    quint8 resultFlags = 0;
    struct Param {
        QString ns;
        QString itemName;
        quint8 flags = 0;
    };
    QHash<QString, Param> params; // parameter records by parameter name
};

// One registered interface, as a snapshot a caller may keep while it calls.
struct InterfaceEntry {
    const InterfaceInfo* info = nullptr;
    QString ns;
    QString encoding;
    QString soapAction; // template with %operationName%
    quint8 options = ioDefault;
    QHash<QString, OperationEntry> operations;
    UnitId unit = nullptr;

    bool isDocument() const { return options & ioDocument; }
    const OperationInfo* operation(const QString& name) const;
    QString actionFor(const QString& operation) const;
};

class InvRegistry {
public:
    static InvRegistry& instance();

    void registerInterface(const InterfaceInfo* iface, const QString& ns, const QString& encoding,
                           UnitId unit);
    void registerDefaultSOAPAction(const InterfaceInfo* iface, const QString& action);
    void registerInvokeOptions(const InterfaceInfo* iface, quint8 options);
    void registerMethodInfo(const InterfaceInfo* iface, const QString& operation,
                            const QString& attributes, quint8 resultFlags);
    void registerParamInfo(const InterfaceInfo* iface, const QString& operation,
                           const QString& param, const QString& attributes, quint8 flags);

    // Two units may describe one interface (same identifier): each keeps
    // its own entry, so either can go without taking the other's along.
    // A look-up answers with the first one registered.
    std::optional<InterfaceEntry> find(const QString& guidOrName) const;
    std::optional<InterfaceEntry> find(const InterfaceInfo* iface) const;
    QList<QString> interfaceNames() const; // in registration order, one per entry
    QList<InterfaceEntry> entries() const;
    int count() const;
    void unregisterUnit(UnitId unit);

private:
    InterfaceEntry& entry(const InterfaceInfo* iface); // the latest registered; lock held
    mutable QReadWriteLock m_lock;
    QList<InterfaceEntry> m_entries;
};

// One registration of a class or simple type: the same description may be
// registered under several XML names (a type class and its element class
// share one name; two units may register the same type).
struct TypeEntry {
    Kind kind = Kind::Object;
    const void* info = nullptr;
    QString ns;
    QString className;
    QString xmlName;
    UnitId unit = nullptr;
};

class RemClassRegistry {
public:
    static RemClassRegistry& instance();

    void registerXSClass(const ClassInfo* cls, const QString& ns, const QString& className,
                         const QString& xmlName, UnitId unit);
    // Arrays, enumerations and named text types.
    void registerXSInfo(Kind kind, const void* info, const QString& ns, const QString& typeName,
                        const QString& xmlName, UnitId unit);
    void registerExternalPropName(const ClassInfo* cls, const QString& member,
                                  const QString& attributes, UnitId unit);

    // Namespace and XML name a description was registered under (the first
    // registration counts); empty when it was never registered.
    QString namespaceOf(const void* info) const;
    QString xmlNameOf(const void* info) const;
    bool isRegistered(const void* info) const;
    // Item element name registered for an array member, or empty.
    QString itemNameOf(const ClassInfo* cls, const QString& member) const;
    // The class registered under an XML name, preferring one that is, or
    // derives from, `wanted`.
    const ClassInfo* findClass(const QString& ns, const QString& xmlName,
                               const ClassInfo* wanted = nullptr) const;
    // Any registered description of the kind under an XML name, or null.
    const void* findInfo(Kind kind, const QString& ns, const QString& xmlName) const;
    QList<TypeEntry> entries() const;
    struct MemberAttribute {
        const ClassInfo* cls;
        QString member;
        QString itemName;
        UnitId unit;
    };
    QList<MemberAttribute> memberAttributes() const; // in registration order
    int count() const;
    void unregisterUnit(UnitId unit);

private:
    void add(TypeEntry e);
    mutable QReadWriteLock m_lock;
    QList<TypeEntry> m_entries;
    QHash<const void*, qsizetype> m_first; // description -> its first entry
    // Several units may register one member's attribute (a shared type).
    QList<MemberAttribute> m_memberAttrs;
    QHash<QPair<const ClassInfo*, QString>, QString> m_itemNames; // the first of each
};

bool derivesFrom(const ClassInfo* cls, const ClassInfo* base);

} // namespace zelta::soap
