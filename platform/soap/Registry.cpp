/*
 * Keeps two process-wide registries: one of SOAP interfaces with their operation and parameter
 * details, and one of classes and simple types found by XML name. It also keeps a queue of
 * deferred registrations, which every registration and look-up drains before it takes its own
 * lock. Registrations take the registry's write lock and look-ups its read lock, and InvRegistry
 * answers with copies of its entries. Every entry carries the unit that made it, so unregisterUnit
 * can drop one module's descriptions together. RemClassRegistry also keeps first-registration
 * indexes, which it rebuilds after such a removal.
 */
#include "platform/soap/Registry.h"
#include "platform/soap/Remotable.h"

#include <QReadLocker>
#include <QWriteLocker>
#include <atomic>
#include <mutex>
#include <vector>

namespace zelta::soap {

// ---------------------------------------------------------------- deferred

namespace {

// One handed-over batch; the id is what deferRegistrations returns and what
// cancelDeferredRegistrations looks for.
struct Deferred {
    DeferredRegistration id;
    std::function<void()> run;
};

// The mutex is recursive so that a batch being run, which holds it, may defer or cancel
// registrations on the same thread without deadlocking.
struct DeferredQueue {
    std::recursive_mutex mutex;
    std::vector<Deferred> pending;
    DeferredRegistration lastId = 0;
    // Lets runDeferredRegistrations return without locking when nothing is queued.
    std::atomic<bool> hasPending{false};
};

// Like the registries, the queue outlives static destructors: a module may
// cancel its registrations while the process ends.
DeferredQueue& deferredQueue() {
    static DeferredQueue* queue = new DeferredQueue;
    return *queue;
}

// Set while this thread runs deferred registrations: their own calls into
// the registries must not start the next ones in the middle of them.
thread_local bool t_runningDeferred = false;

} // namespace

DeferredRegistration deferRegistrations(std::function<void()> registerAll) {
    DeferredQueue& q = deferredQueue();
    std::lock_guard lock(q.mutex);
    // Ids start at 1 and only grow, so 0 is never handed out.
    const DeferredRegistration id = ++q.lastId;
    q.pending.push_back({id, std::move(registerAll)});
    // Release pairs with the acquire load in runDeferredRegistrations, so a thread that sees true
    // also sees the pushed batch.
    q.hasPending.store(true, std::memory_order_release);
    return id;
}

bool cancelDeferredRegistrations(DeferredRegistration id) {
    DeferredQueue& q = deferredQueue();
    std::lock_guard lock(q.mutex);
    for (auto it = q.pending.begin(); it != q.pending.end(); ++it) {
        if (it->id != id) continue;
        q.pending.erase(it);
        // The flag goes false only when the last queued batch is cancelled, so the lock-free check
        // stays accurate.
        if (q.pending.empty()) q.hasPending.store(false, std::memory_order_release);
        return true;
    }
    return false;
}

void runDeferredRegistrations() {
    DeferredQueue& q = deferredQueue();
    // The thread-local check stops a batch's own registry calls from re-entering here, since this
    // thread already holds the mutex and is draining the queue.
    if (!q.hasPending.load(std::memory_order_acquire) || t_runningDeferred) return;
    // Another thread asking meanwhile waits here until every registration
    // has run, so no one answers from a half-filled registry.
    std::lock_guard lock(q.mutex);
    t_runningDeferred = true;
    // Clears the flag even when a batch throws; the batches after it then stay queued with
    // hasPending still true, so the next registry call runs them.
    struct Reset {
        ~Reset() { t_runningDeferred = false; }
    } reset;
    while (!q.pending.empty()) {
        // Each batch is taken off the queue before it runs, so a throwing batch is not run twice.
        // A batch deferred while the loop runs is appended and run in the same loop.
        Deferred next = std::move(q.pending.front());
        q.pending.erase(q.pending.begin());
        next.run();
    }
    q.hasPending.store(false, std::memory_order_release);
}

// Example: `[ReturnName="Result", ArrayItemName="item"]` gives {ReturnName: Result, ArrayItemName:
// item}. Blank text gives an empty hash. Commas and spaces between pairs are optional, a value may
// be empty and cannot contain a quote, and a repeated key keeps its last value.
QHash<QString, QString> parseAttributes(const QString& text) {
    QHash<QString, QString> out;
    const QString t = text.trimmed();
    if (t.isEmpty()) return out;
    auto bad = [&]() { return SoapError(QStringLiteral("Atributo mal formado: %1").arg(text)); };
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) throw bad();
    qsizetype i = 1;
    // Index of the closing bracket, so the scan never reaches it.
    const qsizetype end = t.size() - 1;
    while (i < end) {
        while (i < end && (t[i].isSpace() || t[i] == QLatin1Char(',')))
            ++i;
        if (i >= end) break;
        const qsizetype keyStart = i;
        while (i < end && (t[i].isLetterOrNumber() || t[i] == QLatin1Char('_')))
            ++i;
        const QString key = t.mid(keyStart, i - keyStart);
        while (i < end && t[i].isSpace())
            ++i;
        // Keys are letters, digits and underscores only; `[="x"]`, `[Key]` or `[Key-x="v"]` all
        // throw here.
        if (key.isEmpty() || i >= end || t[i] != QLatin1Char('=')) throw bad();
        ++i;
        while (i < end && t[i].isSpace())
            ++i;
        if (i >= end || t[i] != QLatin1Char('"')) throw bad();
        const qsizetype valueStart = ++i;
        while (i < end && t[i] != QLatin1Char('"'))
            ++i;
        // A value with no closing quote before the bracket throws.
        if (i >= end) throw bad();
        out.insert(key, t.mid(valueStart, i - valueStart));
        ++i;
    }
    return out;
}

// Walks the base chain starting at cls itself, so a class derives from itself; a null cls gives
// false.
bool derivesFrom(const ClassInfo* cls, const ClassInfo* base) {
    for (; cls; cls = cls->base)
        if (cls == base) return true;
    return false;
}

// ---------------------------------------------------------------- interfaces

const OperationInfo* InterfaceEntry::operation(const QString& name) const {
    // Exact, case-sensitive match against the names the interface description declares; null when
    // none matches.
    for (int i = 0; i < info->operationCount; ++i)
        if (QLatin1String(info->operations[i].name) == name) return &info->operations[i];
    return nullptr;
}

// Every occurrence is replaced: the template "urn:svc#%operationName%" with "Get" gives
// "urn:svc#Get".
QString InterfaceEntry::actionFor(const QString& operation) const {
    QString a = soapAction;
    return a.replace(QStringLiteral("%operationName%"), operation);
}

// The registries live as long as the process: a module unloaded when the
// process ends removes its entries after static destructors have run, so a
// registry destroyed at exit would be used after its end.
InvRegistry& InvRegistry::instance() {
    static InvRegistry* registry = new InvRegistry;
    return *registry;
}

InterfaceEntry& InvRegistry::entry(const InterfaceInfo* iface) {
    // Searches from the back so the latest registration of iface answers. Registering anything for
    // an interface before registerInterface throws here.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i)
        if (m_entries[i].info == iface) return m_entries[i];
    throw SoapError(QStringLiteral("Interface não registrada: %1").arg(QLatin1String(iface->name)));
}

void InvRegistry::registerInterface(const InterfaceInfo* iface, const QString& ns,
                                    const QString& encoding, UnitId unit) {
    // Deferred batches run before the write lock is taken: they call these same registration
    // methods, and taking the lock again on this thread would deadlock.
    runDeferredRegistrations();
    QWriteLocker lock(&m_lock);
    // A unit that registers its interface again starts its entry afresh;
    // another unit declaring the same interface gets an entry of its own.
    m_entries.removeIf([&](const InterfaceEntry& e) {
        // Only this unit's own earlier entry for the same identifier is replaced.
        return e.unit == unit && QLatin1String(e.info->guid) == QLatin1String(iface->guid);
    });
    InterfaceEntry e;
    e.info = iface;
    e.ns = ns;
    e.encoding = encoding;
    e.unit = unit;
    m_entries.append(std::move(e));
}

void InvRegistry::registerDefaultSOAPAction(const InterfaceInfo* iface, const QString& action) {
    runDeferredRegistrations();
    QWriteLocker lock(&m_lock);
    entry(iface).soapAction = action;
}

void InvRegistry::registerInvokeOptions(const InterfaceInfo* iface, quint8 options) {
    runDeferredRegistrations();
    QWriteLocker lock(&m_lock);
    entry(iface).options = options;
}

void InvRegistry::registerMethodInfo(const InterfaceInfo* iface, const QString& operation,
                                     const QString& attributes, quint8 resultFlags) {
    runDeferredRegistrations();
    // Parsed before locking, so malformed attribute text throws without touching the entry.
    const auto attrs = parseAttributes(attributes);
    QWriteLocker lock(&m_lock);
    InterfaceEntry& e = entry(iface);
    // Checked first because operator[] below would create a record for any name.
    if (!e.operation(operation))
        throw SoapError(QStringLiteral("Operação desconhecida: %1.%2")
                            .arg(QLatin1String(iface->name), operation));
    // A repeated call overwrites returnName and resultFlags but keeps the parameter records
    // already registered.
    OperationEntry& op = e.operations[operation];
    op.returnName = attrs.value(QStringLiteral("ReturnName"));
    op.resultFlags = resultFlags;
}

void InvRegistry::registerParamInfo(const InterfaceInfo* iface, const QString& operation,
                                    const QString& param, const QString& attributes, quint8 flags) {
    runDeferredRegistrations();
    const auto attrs = parseAttributes(attributes);
    QWriteLocker lock(&m_lock);
    InterfaceEntry& e = entry(iface);
    if (!e.operation(operation))
        throw SoapError(QStringLiteral("Operação desconhecida: %1.%2")
                            .arg(QLatin1String(iface->name), operation));
    OperationEntry::Param p;
    p.ns = attrs.value(QStringLiteral("Namespace"));
    p.itemName = attrs.value(QStringLiteral("ArrayItemName"));
    p.flags = flags;
    // A second registration for the same parameter name replaces the first.
    e.operations[operation].params.insert(param, p);
}

std::optional<InterfaceEntry> InvRegistry::find(const QString& guidOrName) const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    // Matches either the identifier or the name in registration order and returns a copy, so it
    // answers with the first entry registered.
    for (const auto& e : m_entries)
        if (QLatin1String(e.info->guid) == guidOrName || QLatin1String(e.info->name) == guidOrName)
            return e;
    return std::nullopt;
}

std::optional<InterfaceEntry> InvRegistry::find(const InterfaceInfo* iface) const {
    // Matches by identifier only, so it can answer with another unit's entry for the same
    // identifier.
    return find(QLatin1String(iface->guid));
}

QList<QString> InvRegistry::interfaceNames() const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    QList<QString> names;
    for (const auto& e : m_entries)
        names.append(QLatin1String(e.info->name));
    return names;
}

QList<InterfaceEntry> InvRegistry::entries() const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    return m_entries;
}

int InvRegistry::count() const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    return int(m_entries.size());
}

void InvRegistry::unregisterUnit(UnitId unit) {
    QWriteLocker lock(&m_lock);
    // Unlike the look-ups, removal does not drain the queue first.
    m_entries.removeIf([unit](const InterfaceEntry& e) { return e.unit == unit; });
}

// ---------------------------------------------------------------- types

RemClassRegistry& RemClassRegistry::instance() {
    static RemClassRegistry* registry = new RemClassRegistry;
    return *registry;
}

void RemClassRegistry::add(TypeEntry e) {
    QWriteLocker lock(&m_lock);
    // Later registrations of the same description are appended, but look-ups by description keep
    // answering from the first one.
    if (!m_first.contains(e.info)) m_first.insert(e.info, m_entries.size());
    m_entries.append(std::move(e));
}

void RemClassRegistry::registerXSClass(const ClassInfo* cls, const QString& ns,
                                       const QString& className, const QString& xmlName,
                                       UnitId unit) {
    runDeferredRegistrations();
    // An empty XML name falls back to the class name.
    add({Kind::Object, cls, ns, className, xmlName.isEmpty() ? className : xmlName, unit});
}

void RemClassRegistry::registerXSInfo(Kind kind, const void* info, const QString& ns,
                                      const QString& typeName, const QString& xmlName,
                                      UnitId unit) {
    runDeferredRegistrations();
    add({kind, info, ns, typeName, xmlName.isEmpty() ? typeName : xmlName, unit});
}

void RemClassRegistry::registerExternalPropName(const ClassInfo* cls, const QString& member,
                                                const QString& attributes, UnitId unit) {
    runDeferredRegistrations();
    const auto attrs = parseAttributes(attributes);
    const QString item = attrs.value(QStringLiteral("ArrayItemName"));
    QWriteLocker lock(&m_lock);
    // Every unit's attribute is kept so removal can restore the right one; only the first per
    // class and member answers itemNameOf.
    m_memberAttrs.append({cls, member, item, unit});
    if (!m_itemNames.contains({cls, member})) m_itemNames.insert({cls, member}, item);
}

QString RemClassRegistry::namespaceOf(const void* info) const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    const auto it = m_first.constFind(info);
    return it == m_first.cend() ? QString() : m_entries.at(*it).ns;
}

QString RemClassRegistry::xmlNameOf(const void* info) const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    const auto it = m_first.constFind(info);
    return it == m_first.cend() ? QString() : m_entries.at(*it).xmlName;
}

bool RemClassRegistry::isRegistered(const void* info) const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    return m_first.contains(info);
}

QString RemClassRegistry::itemNameOf(const ClassInfo* cls, const QString& member) const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    return m_itemNames.value({cls, member});
}

QList<RemClassRegistry::MemberAttribute> RemClassRegistry::memberAttributes() const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    return m_memberAttrs;
}

const void* RemClassRegistry::findInfo(Kind kind, const QString& ns, const QString& xmlName) const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    // First match in registration order; kind, namespace and name must all be equal.
    for (const auto& e : m_entries)
        if (e.kind == kind && e.xmlName == xmlName && e.ns == ns) return e.info;
    return nullptr;
}

const ClassInfo* RemClassRegistry::findClass(const QString& ns, const QString& xmlName,
                                             const ClassInfo* wanted) const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    const ClassInfo* any = nullptr;
    // With wanted null the first class under the name is returned. Otherwise it is the first that
    // is or derives from wanted, or null when none does.
    for (const auto& e : m_entries) {
        if (e.kind != Kind::Object || e.xmlName != xmlName || e.ns != ns) continue;
        auto* cls = static_cast<const ClassInfo*>(e.info);
        if (!wanted || derivesFrom(cls, wanted)) return cls;
        if (!any) any = cls;
    }
    return wanted ? nullptr : any;
}

QList<TypeEntry> RemClassRegistry::entries() const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    return m_entries;
}

int RemClassRegistry::count() const {
    runDeferredRegistrations();
    QReadLocker lock(&m_lock);
    return int(m_entries.size());
}

void RemClassRegistry::unregisterUnit(UnitId unit) {
    QWriteLocker lock(&m_lock);
    m_entries.removeIf([unit](const TypeEntry& e) { return e.unit == unit; });
    // Removal shifts positions, so the index is rebuilt from the remaining entries. Example: X
    // registered by units 1 and 2 at indexes 0 and 1; removing unit 1 leaves X at index 0 with
    // unit 2's namespace and name.
    m_first.clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (!m_first.contains(m_entries[i].info)) m_first.insert(m_entries[i].info, i);
    m_memberAttrs.removeIf([unit](const MemberAttribute& a) { return a.unit == unit; });
    // Rebuilt the same way, so the earliest remaining unit's item name answers.
    m_itemNames.clear();
    for (const auto& a : m_memberAttrs)
        if (!m_itemNames.contains({a.cls, a.member}))
            m_itemNames.insert({a.cls, a.member}, a.itemName);
}

} // namespace zelta::soap
