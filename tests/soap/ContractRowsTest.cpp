// Every row of the contract tables (ContractRows.tsv) against what the
// module registers at load: interfaces, operations, parameters, records,
// types, members and literals, compared by content.
#include "platform/soap/Registry.h"
#include "platform/soap/Serializer.h"
#include "services/ServiceUnits.h"

#include <QFile>
#include <QSet>
#include <QTextStream>
#include <gtest/gtest.h>
#include <map>

using namespace zelta::soap;

namespace {

// Shortens a namespace URI for the table. A data-contract URI becomes "dc:" plus whatever follows
// the shared prefix, the arrays and message namespaces get their own words, and an empty URI
// becomes "-". Any other URI is kept whole.
QString nsText(const QString& uri) {
    if (uri.startsWith(QLatin1String(kWcfDataContractNs)))
        return QStringLiteral("dc:") + uri.mid(int(qstrlen(kWcfDataContractNs)));
    if (uri == QLatin1String(kWcfArraysNs)) return QStringLiteral("arrays");
    if (uri == QLatin1String(kWcfMessageNs)) return QStringLiteral("message");
    return uri.isEmpty() ? QStringLiteral("-") : uri;
}

// Empty cells are written as "-" so every column of a tab-separated row stays nonblank and
// comparable.
QString cell(const QString& s) {
    return s.isEmpty() ? QStringLiteral("-") : s;
}

// Flags come in a fixed order and are comma-joined: Optional|Nillable gives "optional,nillable",
// and no flags gives "-".
QString flagsText(quint8 f) {
    QStringList out;
    if (f & Optional) out << "optional";
    if (f & Nillable) out << "nillable";
    if (f & Unqualified) out << "unqualified";
    if (f & Unbounded) out << "unbounded";
    if (f & Reference) out << "reference";
    return out.isEmpty() ? QStringLiteral("-") : out.join(',');
}

// An element class adds nothing to its type's class and shares its XML name
// and namespace (no type extends one of its own name in its namespace). Its
// class name may carry a suffix too, where the name is taken.
bool isElementClass(const ClassInfo* c) {
    const auto& reg = RemClassRegistry::instance();
    // qstrcmp returns 0 on a match. The first test therefore requires the same XML name, and the
    // second, taken as a truth value, requires a different class name.
    return c->base && c->memberCount == 0 && qstrcmp(c->base->xmlName, c->xmlName) == 0 &&
           qstrcmp(c->base->className, c->className) &&
           reg.namespaceOf(c) == reg.namespaceOf(c->base);
}

// Renders a type as the table writes it: built-in kinds as fixed words, named types as
// name@namespace, using the description's own name when the registry has no XML name. An array
// type the registry does not know is written as its item plus "[]", so an unregistered array of
// ints reads "int[]" and an unregistered array of those reads "int[][]".
QString typeText(const TypeRef& t) {
    const auto& reg = RemClassRegistry::instance();
    auto named = [&](const void* info, const char* fallback) {
        QString n = reg.xmlNameOf(info);
        if (n.isEmpty()) n = QString::fromUtf8(fallback);
        return n + QLatin1Char('@') + nsText(reg.namespaceOf(info));
    };
    switch (t.kind) {
    case Kind::String:
        // A string with alias info is named; a bare string reads "text".
        return t.info ? named(t.info, static_cast<const AliasInfo*>(t.info)->name)
                      : QStringLiteral("text");
    case Kind::Int:
        return QStringLiteral("int");
    case Kind::Int64:
        return QStringLiteral("long");
    case Kind::Bool:
        return QStringLiteral("boolean");
    case Kind::Double:
        return QStringLiteral("double");
    case Kind::UByte:
        return QStringLiteral("unsignedByte");
    case Kind::Short:
        return QStringLiteral("short");
    case Kind::DateTime:
        return QStringLiteral("dateTime");
    case Kind::Decimal:
        return QStringLiteral("decimal");
    case Kind::Bytes:
        return QStringLiteral("base64");
    case Kind::XmlDocument:
        return QStringLiteral("xml");
    case Kind::Variant:
        return QStringLiteral("anyType");
    case Kind::Enum:
        return named(t.info, t.enumeration()->name);
    case Kind::Object:
        // Element classes carry a prefix, so their text differs from that of the class they wrap.
        return (isElementClass(t.cls()) ? QStringLiteral("element:") : QString()) +
               named(t.info, t.cls()->xmlName);
    case Kind::Array:
        if (!reg.isRegistered(t.info)) return typeText(t.array()->item) + QStringLiteral("[]");
        return named(t.info, t.array()->name);
    }
    // Kinds without a case give an empty string.
    return {};
}

QString row(const QStringList& cells) {
    return cells.join(QLatin1Char('\t'));
}

// The rows one registered interface entry stands for (its units aside).
QStringList interfaceRows(const InterfaceEntry& e, const QString& units) {
    QStringList out;
    const InterfaceInfo* info = e.info;
    const QString name = QLatin1String(info->name);
    // The units column lists every unit registering this interface; the last column is the
    // operation count.
    out << row({"interface", units, name, cell(e.ns), cell(e.encoding), cell(e.soapAction),
                e.isDocument() ? "document" : "rpc", QString::number(info->operationCount)});
    for (int n = 0; n < info->operationCount; ++n) {
        const OperationInfo& op = info->operations[n];
        const QString opName = QLatin1String(op.name);
        // The operation index is part of the row, so reordering operations shows as a difference.
        out << row({"operation", name, QString::number(n), opName,
                    op.hasResult ? typeText(op.result) : "-"});
        for (int i = 0; i < op.paramCount; ++i) {
            const ParamInfo& p = op.params[i];
            // Parameter rows give index, name, type and mode; any mode other than In and InOut
            // reads "out".
            out << row({"parameter", name, opName, QString::number(i), QLatin1String(p.name),
                        typeText(p.type),
                        p.mode == ParamMode::In      ? "in"
                        : p.mode == ParamMode::InOut ? "inout"
                                                     : "out"});
        }
        // Operations without a record in the entry contribute no record rows.
        const auto rec = e.operations.constFind(opName);
        if (rec == e.operations.cend()) continue;
        if (!rec->returnName.isEmpty())
            out << row(
                {"result-record", name, opName, rec->returnName, flagsText(rec->resultFlags)});
        // Record rows follow the map's iteration order; the main test compares sets, so order does
        // not matter there.
        for (auto it = rec->params.cbegin(); it != rec->params.cend(); ++it)
            out << row({"param-record", name, opName, it.key(), nsText(it->ns), cell(it->itemName),
                        flagsText(it->flags)});
    }
    return out;
}

// Collects rows for everything the loaded units registered: interfaces first, then every
// registered type with its members or literals.
QStringList registeredRows() {
    QStringList out;
    // Interfaces, once each, with every unit that registered them.
    std::map<QString, QStringList> unitsOf;
    QList<InterfaceEntry> first;
    for (const auto& e : InvRegistry::instance().entries()) {
        const QString guid = QLatin1String(e.info->guid);
        // The first entry per GUID supplies the rows, and later entries only add their unit name.
        // Differences between two registrations of one interface therefore do not show here; the
        // second test checks them for ISMP.
        if (unitsOf[guid].isEmpty()) first << e;
        unitsOf[guid] << QLatin1String(e.unit->name);
    }
    for (const auto& e : first)
        out += interfaceRows(e, unitsOf[QLatin1String(e.info->guid)].join(','));

    const auto& reg = RemClassRegistry::instance();
    // A description registered under several entries yields its rows once.
    QSet<const void*> seen;
    for (const auto& t : reg.entries()) {
        if (seen.contains(t.info)) continue;
        seen.insert(t.info);
        const QString ns = nsText(t.ns);
        switch (t.kind) {
        case Kind::Object: {
            auto* c = static_cast<const ClassInfo*>(t.info);
            if (isElementClass(c)) {
                // An element class gets one row naming its base type, and no member rows.
                out << row({"type", ns, t.xmlName, "element", t.className,
                            typeText(TypeRef{Kind::Object, c->base})});
                break;
            }
            out << row({"type", ns, t.xmlName, "class", t.className,
                        c->base ? typeText(TypeRef{Kind::Object, c->base}) : "-"});
            for (int i = 0; i < c->memberCount; ++i) {
                const MemberInfo& m = c->members[i];
                // The member's item name is looked up per member and written as "-" when absent.
                out << row({"member", ns, t.xmlName, QString::number(i), QLatin1String(m.name),
                            typeText(m.type), flagsText(m.flags),
                            cell(reg.itemNameOf(c, QLatin1String(m.name)))});
            }
            break;
        }
        case Kind::Array:
            out << row({"type", ns, t.xmlName, "array", t.className,
                        typeText(static_cast<const ArrayInfo*>(t.info)->item)});
            break;
        case Kind::Enum: {
            auto* e = static_cast<const EnumInfo*>(t.info);
            out << row({"type", ns, t.xmlName, "enum", t.className, "-"});
            for (int i = 0; i < e->count; ++i)
                out << row({"literal", ns, t.xmlName, QString::number(i),
                            QString::fromUtf8(e->literals[i])});
            break;
        }
        default:
            // Any other kind becomes an alias row whose type is "text".
            out << row({"type", ns, t.xmlName, "alias", t.className, "text"});
            break;
        }
    }
    return out;
}

// Lines of the table file, skipping blank lines and lines starting with #. An unreadable file
// yields an empty list, and so does one with only comments; the test treats both as failure.
QStringList tableRows() {
    QFile f(ZELTA_SOAP_ROWS);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#')) continue;
        out << line;
    }
    return out;
}

// The columns that name what a row is about; the rest is what it says.
QString keyOf(const QString& r) {
    // Leading column counts per row kind; a row of an unknown kind uses the whole row as its key.
    static const std::map<QString, int> width{
        {"interface", 3},    {"operation", 3}, {"parameter", 4}, {"result-record", 3},
        {"param-record", 4}, {"type", 5},      {"member", 4},    {"literal", 4}};
    const QStringList c = r.split('\t');
    const auto it = width.find(c.value(0));
    int n = it == width.end() ? int(c.size()) : it->second;
    // The interface key is the kind plus the name, skipping the units column, so a change of units
    // pairs with the table's row. A member row keys on four columns (kind, namespace, type,
    // index), so a member whose name or type changed still pairs with the table's row at that
    // index.
    if (c.value(0) == "interface") return c.value(0) + '\t' + c.value(2);
    return c.mid(0, n).join('\t');
}

TEST(ContractRows, EveryTableRowIsRegisteredAsTheTableSaysAndNothingElse) {
    // Services are loaded only while the rows are collected; the comparison works on the collected
    // text alone.
    const QStringList expectedRows = tableRows();
    ASSERT_FALSE(expectedRows.isEmpty()) << "cannot read " ZELTA_SOAP_ROWS;
    zelta::services::servicesLoad();
    const QStringList registeredList = registeredRows();
    zelta::services::servicesUnload();
    // As sets, row order and repeats do not matter.
    const QSet<QString> expected(expectedRows.cbegin(), expectedRows.cend());
    const QSet<QString> registered(registeredList.cbegin(), registeredList.cend());

    // Registered rows absent from the table, indexed by key, so they can pair with table rows that
    // differ.
    std::multimap<QString, QString> unexpectedByKey;
    for (const auto& r : registered)
        if (!expected.contains(r)) unexpectedByKey.emplace(keyOf(r), r);
    QStringList report;
    for (const auto& r : expectedRows) {
        if (registered.contains(r)) continue;
        const auto it = unexpectedByKey.find(keyOf(r));
        if (it != unexpectedByKey.end()) {
            report << "different: table    " + r << "           registered " + it->second;
            // Erased so that each registered row pairs with at most one table row.
            unexpectedByKey.erase(it);
        } else {
            report << "missing:  " + r;
        }
    }
    for (const auto& [key, r] : unexpectedByKey)
        report << "unexpected: " + r;
    // A table line repeated in the file would otherwise report the same missing row more than
    // once.
    report.removeDuplicates();
    EXPECT_TRUE(report.isEmpty()) << report.size() << " rows differ:\n"
                                  << report.join('\n').toStdString();
}

// Two units describe the risk-monitoring contract; their registrations
// agree in every detail, and either one alone still describes it.
TEST(ContractRows, BothRiskMonitoringUnitsRegisterTheSameContract) {
    zelta::services::servicesLoad();
    QList<QStringList> described;
    // Units are passed empty, so the two entries' rows can differ only in what they register.
    for (const auto& e : InvRegistry::instance().entries())
        if (QLatin1String(e.info->name) == QLatin1String("ISMP")) described << interfaceRows(e, "");
    // Exactly two entries must describe ISMP, and their full row lists, in order, must be equal.
    ASSERT_EQ(described.size(), 2);
    EXPECT_EQ(described[0], described[1]);
    zelta::services::servicesUnload();
}

} // namespace
