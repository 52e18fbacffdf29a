/*
 * Turns typed values into SOAP XML: a request envelope for an operation call, or a single element
 * for one value or type object. Writer holds the state of one document: the stream writer, whether
 * the call is RPC-encoded, the prefixes declared up front, and caches of namespaces, member names
 * and enumeration literals. Before the body is written, collectNamespaces walks the parameter
 * types so each namespace gets a short prefix. value then dispatches on each TypeRef, recursing
 * through objectContent for objects and variant for anyType, while copyXml writes kept or embedded
 * XML again through a reader. envelope wraps the body in UTF-8 or Latin-1 output.
 */
#include "platform/soap/Serializer.h"
#include "platform/soap/XmlCopy.h"

#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <unordered_map>

namespace zelta::soap {

// Maps a kind to its XML Schema type name for xsi:type and soapenc:arrayType. Kinds with no simple
// type of their own, such as Enum or Object, fall back to "string".
QString simpleXsdName(Kind k) {
    switch (k) {
    case Kind::String:
        return QStringLiteral("string");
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
        return QStringLiteral("base64Binary");
    case Kind::Variant:
        return QStringLiteral("anyType");
    default:
        return QStringLiteral("string");
    }
}

// Names array items when no name was registered: the XML name the registry gives the class or
// enumeration, else the name in its description. A simple kind uses its schema type name, so a
// list of ints gets int items.
QString defaultItemName(const TypeRef& item) {
    const auto& reg = RemClassRegistry::instance();
    if (item.kind == Kind::Object || item.kind == Kind::Enum) {
        const QString n = reg.xmlNameOf(item.info);
        if (!n.isEmpty()) return n;
        return QLatin1String(item.kind == Kind::Object ? item.cls()->xmlName
                                                       : item.enumeration()->name);
    }
    return simpleXsdName(item.kind);
}

namespace {

// Formats a code point as at least four upper-case hex digits: 1 gives "U+0001" and 0x1F600 gives
// "U+1F600".
QString invalidCharText(uint code) {
    return QStringLiteral("U+") + QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
}

// The first character XML 1.0 cannot carry, or 0 when there is none; on
// the way, whether the text holds a carriage return.
uint firstInvalidXmlChar(const QString& s, bool* hasCarriageReturn = nullptr) {
    // Allowed are tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD and properly
    // paired surrogates. A lone surrogate, U+FFFE or U+FFFF is returned as it is. NUL is returned
    // as 0x110000, a value no character has, so the caller's non-zero test still fires.
    const QChar* p = s.constData();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (u >= 0x20 && u < 0xD800) continue;
        // The flag is set before the allowed-character test, because a carriage return passes that
        // test and would otherwise go unrecorded.
        if (u == 0xD && hasCarriageReturn) *hasCarriageReturn = true;
        if (u == 0x9 || u == 0xA || u == 0xD) continue;
        if (u >= 0xE000 && u < 0xFFFE) continue;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
            ++i;
            continue;
        }
        return u == 0 ? 0x110000 : u; // NUL told apart from "none"
    }
    return 0;
}

// Writes one document. Its caches and prefix table hold only for that document and the registry
// state it was written with.
class Writer {
public:
    Writer(QXmlStreamWriter& w, bool rpc) : w(w), rpc(rpc), reg(RemClassRegistry::instance()) {}

    void value(const QString& ns, const QString& name, const TypeRef& t, const void* addr,
               quint8 flags, const QString& itemName, const QString& itemNs);
    void variant(const QString& ns, const QString& name, const TVariant& v);
    void objectContent(const TRemotable* o);
    void collectNamespaces(const TypeRef& t, QSet<const void*>& seen, QStringList& out);
    // Asks the registry once for each description and keeps the answer, an empty one included, for
    // the rest of the document.
    QString nsOf(const void* info) {
        auto it = nsCache.constFind(info);
        if (it != nsCache.cend()) return *it;
        const QString ns = reg.namespaceOf(info);
        nsCache.insert(info, ns);
        return ns;
    }
    QString xmlNameOf(const void* info, const char* fallback) {
        const QString n = reg.xmlNameOf(info);
        return n.isEmpty() ? QString::fromUtf8(fallback) : n;
    }

    QXmlStreamWriter& w;
    bool rpc;
    RemClassRegistry& reg;
    QHash<const void*, QString> nsCache;
    // A class's member names and array item names, worked out once per
    // document rather than once per object written.
    struct ClassNames {
        QString ns;
        QStringList members;
        QStringList items;
    };
    // Node-based: a reference stays good while nested objects add entries.
    std::unordered_map<const ClassInfo*, ClassNames> namesCache;
    const ClassNames& namesOf(const ClassInfo* c) {
        auto it = namesCache.find(c);
        if (it != namesCache.end()) return it->second;
        ClassNames n;
        // In RPC encoding members are unqualified, so the cached namespace is empty. Item names
        // are looked up only for array members; other members get an empty entry, which keeps both
        // lists aligned with member indices.
        n.ns = rpc ? QString() : nsOf(c);
        for (int i = 0; i < c->memberCount; ++i) {
            const QString name = QLatin1String(c->members[i].name);
            n.members << name;
            n.items << (c->members[i].type.kind == Kind::Array ? reg.itemNameOf(c, name)
                                                               : QString());
        }
        // emplace returns the new node, whose address stays valid even when later inserts rehash
        // the map.
        return namesCache.emplace(c, std::move(n)).first->second;
    }
    // An enumeration's literals as texts, made once per document.
    std::unordered_map<const EnumInfo*, QStringList> literalsCache;
    // v must lie in [0, e->count); value checks that range before it writes an enum.
    const QString& literalOf(const EnumInfo* e, int v) {
        auto it = literalsCache.find(e);
        if (it == literalsCache.end()) {
            QStringList texts;
            for (int i = 0; i < e->count; ++i)
                texts << QString::fromUtf8(e->literals[i]);
            it = literalsCache.emplace(e, std::move(texts)).first;
        }
        return it->second[v];
    }
    // Holds the xmlName of the object being written. objectContent saves and restores it around
    // nested objects, so a text error names the innermost type.
    const char* where = nullptr; // the type being written, for error messages
    // Passed by reference where a member has no namespace, so no text is
    // made (and counted) per member written.
    const QString noNamespace;

private:
    // In RPC encoding, and wherever the namespace is empty, elements are written with no
    // namespace.
    void start(const QString& ns, const QString& name) {
        if (ns.isEmpty() || rpc)
            w.writeStartElement(name);
        else
            w.writeStartElement(ns, name);
    }
    QString prefixFor(const QString& ns) {
        // The writer keeps its prefixes to itself; we name ours instead.
        auto it = prefixes.constFind(ns);
        return it == prefixes.cend() ? QString() : *it;
    }

public:
    QHash<QString, QString> prefixes; // namespaces declared up front

    // Text as XML can carry it: a character XML 1.0 has no place for is
    // refused (a writer would drop it silently), and a carriage return is
    // written as a reference, since a reader turns a literal one into a
    // line feed.
    void text(const QString& s, const QString& name) {
        bool hasCarriageReturn = false;
        // The message names the member, prefixed by the type being written when there is one, and
        // the character's code; the 0x110000 marker is turned back into U+0000.
        if (const uint bad = firstInvalidXmlChar(s, &hasCarriageReturn))
            throw SoapError(
                QStringLiteral("O texto de %1 tem um caractere que o XML não comporta (%2).")
                    .arg(!where ? name : QLatin1String(where) + QLatin1Char('.') + name,
                         invalidCharText(bad == 0x110000 ? 0 : bad)));
        if (!hasCarriageReturn) {
            w.writeCharacters(s);
            return;
        }
        // Splits the text around each carriage return: "a\rb" writes "a", the reference &#13; and
        // "b", so a reader gets the carriage return back instead of a line feed.
        qsizetype from = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] != QLatin1Char('\r')) continue;
            if (i > from) w.writeCharacters(s.mid(from, i - from));
            w.writeEntityReference(QStringLiteral("#13"));
            from = i + 1;
        }
        if (from < s.size()) w.writeCharacters(s.mid(from));
    }
    void simple(const QString& ns, const QString& name, const QString& value, Kind k) {
        start(ns, name);
        // RPC encoding types every simple element with xsi:type. Only string content goes through
        // text; other kinds arrive as text built by scalarText or by the wrappers' toXml.
        if (rpc)
            w.writeAttribute(QLatin1String(kXsiNs), QStringLiteral("type"),
                             QStringLiteral("xsd:") + simpleXsdName(k));
        if (k == Kind::String)
            text(value, name);
        else
            w.writeCharacters(value);
        w.writeEndElement();
    }
    void nil(const QString& ns, const QString& name) {
        start(ns, name);
        // The xsi prefix used here is declared at the top of every document this file writes.
        w.writeAttribute(QLatin1String(kXsiNs), QStringLiteral("nil"), QStringLiteral("true"));
        w.writeEndElement();
    }
    void typeAttr(const QString& ns, const QString& name) {
        // With no namespace the type name goes unprefixed. Otherwise it needs a prefix declared up
        // front; without one, the prefix t is declared on the current element, which is enough
        // because xsi:type is resolved on the element that carries it.
        if (ns.isEmpty()) {
            w.writeAttribute(QLatin1String(kXsiNs), QStringLiteral("type"), name);
            return;
        }
        QString p = prefixFor(ns);
        if (p.isEmpty()) {
            // A namespace nobody declared up front (a derived class): declared
            // on this element only.
            p = QStringLiteral("t");
            w.writeNamespace(ns, p);
        }
        w.writeAttribute(QLatin1String(kXsiNs), QStringLiteral("type"),
                         p + QLatin1Char(':') + name);
    }
    void copyXml(const QString& xml, const QString& renameNs = {}, const QString& rename = {});

    // SOAP-encoded arrays name their item type and length.
    void arrayTypeAttr(const TypeRef& item, const void* addr) {
        // For three strings this writes xsi:type="soapenc:Array" and
        // soapenc:arrayType="xsd:string[3]". Object and enum items use their own type name,
        // prefixed when their namespace has a prefix. Byte sequences get neither attribute.
        qsizetype n = 0;
        QString itemType;
        switch (item.kind) {
        case Kind::Object:
        case Kind::Enum: {
            n = item.kind == Kind::Object ? static_cast<const ObjectArray*>(addr)->size()
                                          : static_cast<const QList<int>*>(addr)->size();
            const QString p = prefixFor(nsOf(item.info));
            const QString local = defaultItemName(item);
            itemType = p.isEmpty() ? local : p + QLatin1Char(':') + local;
            break;
        }
        case Kind::String:
            n = static_cast<const QStringList*>(addr)->size();
            break;
        case Kind::Int:
            n = static_cast<const QList<int>*>(addr)->size();
            break;
        case Kind::Int64:
            n = static_cast<const QList<qint64>*>(addr)->size();
            break;
        case Kind::Variant:
            n = static_cast<const QList<TVariant>*>(addr)->size();
            break;
        default:
            return; // a byte sequence is one base64 text, not an array
        }
        if (itemType.isEmpty()) itemType = QStringLiteral("xsd:") + simpleXsdName(item.kind);
        w.writeAttribute(QLatin1String(kXsiNs), QStringLiteral("type"),
                         QStringLiteral("soapenc:Array"));
        w.writeAttribute(QLatin1String(kSoapEncNs), QStringLiteral("arrayType"),
                         QStringLiteral("%1[%2]").arg(itemType).arg(n));
    }
};

// The pointer points into the optional's own storage and holds only while the optional lives.
template <class T> const T* optionalValue(const void* addr) {
    const auto& o = *static_cast<const std::optional<T>*>(addr);
    return o ? &*o : nullptr;
}

QString scalarText(Kind k, const void* addr) {
    switch (k) {
    case Kind::String:
        return *static_cast<const QString*>(addr);
    case Kind::Int:
    case Kind::Enum:
        return QString::number(*static_cast<const int*>(addr));
    case Kind::Int64:
        return QString::number(*static_cast<const qint64*>(addr));
    case Kind::Bool:
        return *static_cast<const bool*>(addr) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Double: {
        const double d = *static_cast<const double*>(addr);
        if (qIsNaN(d)) return QStringLiteral("NaN");
        if (qIsInf(d)) return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
        // NaN and the infinities use the XML Schema spellings. Other doubles get 17 significant
        // digits, enough to read back the same double, so 0.1 is written as 0.10000000000000001.
        return QString::number(d, 'g', 17);
    }
    case Kind::UByte:
        return QString::number(*static_cast<const quint8*>(addr));
    case Kind::Short:
        return QString::number(*static_cast<const qint16*>(addr));
    case Kind::Bytes:
        return QString::fromLatin1(static_cast<const QByteArray*>(addr)->toBase64());
    default:
        return {};
    }
}

// The address of a nullable value's content, or null when it is nil.
const void* nullableContent(Kind k, const void* addr) {
    // Unwraps the kinds that have an optional form. Every other kind is not stored as an optional,
    // so its address is returned and never reads as nil.
    switch (k) {
    case Kind::Int:
    case Kind::Enum:
        return optionalValue<int>(addr);
    case Kind::Int64:
        return optionalValue<qint64>(addr);
    case Kind::Bool:
        return optionalValue<bool>(addr);
    case Kind::Double:
        return optionalValue<double>(addr);
    case Kind::UByte:
        return optionalValue<quint8>(addr);
    case Kind::Short:
        return optionalValue<qint16>(addr);
    default:
        return addr;
    }
}

void Writer::copyXml(const QString& xml, const QString& renameNs, const QString& rename) {
    // Kept or embedded XML goes through the reader, so what is written is
    // always well-formed XML and never raw text pasted into the envelope.
    QXmlStreamReader r(xml);
    // level counts the open elements of the copied XML, and zero means the next start tag is its
    // top element. With rename, that top element is written under the new namespace and name, and
    // its declarations and attributes are copied onto it.
    int level = 0;
    while (!r.atEnd()) {
        r.readNext();
        // DTDs and entity references are refused rather than copied, so embedded XML cannot define
        // or pull in entities inside the envelope.
        if (r.tokenType() == QXmlStreamReader::DTD ||
            r.tokenType() == QXmlStreamReader::EntityReference)
            throw SoapError(QStringLiteral("Documento XML embutido com DTD ou entidade."));
        if (r.tokenType() == QXmlStreamReader::StartDocument ||
            r.tokenType() == QXmlStreamReader::EndDocument)
            continue;
        // level drops before the checks below, so the closing tag of the renamed top element is
        // seen at level 0 and closes the renamed element.
        if (r.tokenType() == QXmlStreamReader::EndElement) --level;
        if (!rename.isEmpty() && level == 0 && r.tokenType() == QXmlStreamReader::StartElement) {
            // The kept element under the name it has here: its attributes
            // and declarations go along.
            ++level;
            start(renameNs, rename);
            for (const auto& d : r.namespaceDeclarations())
                w.writeAttribute(d.prefix().isEmpty()
                                     ? QStringLiteral("xmlns")
                                     : QStringLiteral("xmlns:") + d.prefix().toString(),
                                 d.namespaceUri().toString());
            for (const auto& a : r.attributes())
                w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            continue;
        }
        if (!rename.isEmpty() && level == 0 && r.tokenType() == QXmlStreamReader::EndElement) {
            w.writeEndElement();
            continue;
        }
        // Text outside CDATA goes through text, so copied XML gets the same character check and
        // carriage-return handling; CDATA sections go to copyToken unchanged.
        if (r.tokenType() == QXmlStreamReader::Characters && !r.isCDATA()) {
            text(r.text().toString(), rename);
            continue;
        }
        // The flag tells copyToken whether this start tag is the top element of the copy; level
        // rises for every start tag either way.
        detail::copyToken(r, w, r.tokenType() == QXmlStreamReader::StartElement && level++ == 0);
    }
    // A malformed text ends the reading loop and is reported here with the reader's message.
    if (r.hasError())
        throw SoapError(QStringLiteral("Documento XML embutido inválido: %1").arg(r.errorString()));
}

void Writer::variant(const QString& ns, const QString& name, const TVariant& v) {
    using T = TVariant::Type;
    const QString xsd = QLatin1String(kXsdNs);
    // Every typed variant carries an xsi:type in the XSD namespace. isText sends strings through
    // the character check, while numbers and the wrappers' texts are written as they are.
    auto typed = [&](const QString& type, const QString& content, bool isText) {
        start(ns, name);
        typeAttr(xsd, type);
        if (isText)
            text(content, name);
        else
            w.writeCharacters(content);
        w.writeEndElement();
    };
    switch (v.type()) {
    case T::Null:
        nil(ns, name);
        return;
    case T::String:
        typed(QStringLiteral("string"), v.text(), true);
        return;
    case T::Int:
        typed(QStringLiteral("int"), QString::number(v.toInteger()), false);
        return;
    case T::Int64:
        typed(QStringLiteral("long"), QString::number(v.toInteger()), false);
        return;
    case T::Short:
        typed(QStringLiteral("short"), QString::number(v.toInteger()), false);
        return;
    case T::UByte:
        typed(QStringLiteral("unsignedByte"), QString::number(v.toInteger()), false);
        return;
    case T::Bool:
        typed(QStringLiteral("boolean"),
              v.toBool() ? QStringLiteral("true") : QStringLiteral("false"), false);
        return;
    case T::Double: {
        const double d = v.toDouble();
        typed(QStringLiteral("double"), scalarText(Kind::Double, &d), false);
        return;
    }
    case T::Decimal:
        typed(QStringLiteral("decimal"), v.asDecimal()->toXml(), false);
        return;
    case T::DateTime:
        typed(QStringLiteral("dateTime"), v.asDateTime()->toXml(), false);
        return;
    case T::Bytes:
        typed(QStringLiteral("base64Binary"), QString::fromLatin1(v.bytes().toBase64()), false);
        return;
    case T::Object: {
        const TRemotable* o = v.asObject();
        const ClassInfo* cls = o->classInfo();
        // The xsi:type must name a known type, so only objects of registered classes are written;
        // a value wrapper, which has no description, is refused as well.
        if (!cls || !reg.isRegistered(cls))
            throw SoapError(QStringLiteral("Valor de %1 de uma classe não registrada.").arg(name));
        start(ns, name);
        typeAttr(nsOf(cls), xmlNameOf(cls, cls->xmlName));
        objectContent(o);
        w.writeEndElement();
        return;
    }
    case T::Array: {
        start(ns, name);
        const auto& items = v.items();
        QString itemNs;
        QString itemName;
        // RPC encoding makes the list a SOAP-encoded array of anyType whose items are named item
        // and carry no namespace.
        if (rpc) {
            w.writeAttribute(QLatin1String(kXsiNs), QStringLiteral("type"),
                             QStringLiteral("soapenc:Array"));
            w.writeAttribute(QLatin1String(kSoapEncNs), QStringLiteral("arrayType"),
                             QStringLiteral("xsd:anyType[%1]").arg(items.size()));
            itemName = QStringLiteral("item");
        } else {
            // The published WCF form of a list of any values.
            itemNs = QLatin1String(kWcfArraysNs);
            typeAttr(itemNs, QStringLiteral("ArrayOfanyType"));
            itemName = QStringLiteral("anyType");
        }
        for (const TVariant& item : items)
            variant(itemNs, itemName, item);
        w.writeEndElement();
        return;
    }
    case T::Xml:
        // Kept XML is copied under this element's name and namespace, with its own attributes,
        // xsi:type included.
        copyXml(v.text(), ns, name);
        return;
    }
}

void Writer::value(const QString& ns, const QString& name, const TypeRef& t, const void* addr,
                   quint8 flags, const QString& itemName, const QString& itemNs) {
    // A nullable value is either nil or its content passed on again as the plain kind, so each
    // kind is written in one place only.
    if (t.nullable) {
        const void* content = nullableContent(t.kind, addr);
        if (!content) {
            nil(ns, name); // the nil a nullable value exists for
            return;
        }
        TypeRef plain = t;
        plain.nullable = false;
        value(ns, name, plain, content, flags, itemName, itemNs);
        return;
    }
    switch (t.kind) {
    case Kind::String: {
        const QString& s = *static_cast<const QString*>(addr);
        // Only a null string under a Nillable member becomes nil. An empty string is written as an
        // empty element, and so is a null string anywhere else.
        if (s.isNull() && (flags & Nillable)) {
            nil(ns, name);
            return;
        }
        simple(ns, name, s, Kind::String);
        return;
    }
    case Kind::Int:
    case Kind::Int64:
    case Kind::Bool:
    case Kind::Double:
    case Kind::UByte:
    case Kind::Short:
    case Kind::Bytes:
        simple(ns, name, scalarText(t.kind, addr), t.kind);
        return;
    case Kind::Variant:
        variant(ns, name, *static_cast<const TVariant*>(addr));
        return;
    case Kind::Enum: {
        const int v = *static_cast<const int*>(addr);
        const EnumInfo* e = t.enumeration();
        // Enum values index the literal table, so anything outside [0, count) is refused before
        // literalOf reads it. In RPC encoding the element also names its enumeration type.
        if (v < 0 || v >= e->count)
            throw SoapError(QStringLiteral("Valor %1 fora da enumeração %2")
                                .arg(v)
                                .arg(QLatin1String(e->name)));
        start(ns, name);
        if (rpc) typeAttr(nsOf(e), xmlNameOf(e, e->name));
        w.writeCharacters(literalOf(e, v));
        w.writeEndElement();
        return;
    }
    case Kind::XmlDocument: {
        const QString& xml = *static_cast<const QString*>(addr);
        // With Reference, the document's own top element takes the member element's place;
        // otherwise the document is wrapped in one. An empty text writes nothing inside, and with
        // Reference nothing at all.
        if (flags & Reference) {
            if (!xml.isEmpty()) copyXml(xml);
            return;
        }
        start(ns, name);
        if (!xml.isEmpty()) copyXml(xml);
        w.writeEndElement();
        return;
    }
    case Kind::DateTime:
    case Kind::Decimal: {
        const TRemotable* o = *static_cast<TRemotable* const*>(addr);
        if (!o) {
            // A missing wrapper is written as nil under Nillable and is otherwise left out.
            if (flags & Nillable) nil(ns, name);
            return;
        }
        if (t.kind == Kind::DateTime)
            simple(ns, name, static_cast<const TXSDateTime*>(o)->toXml(), t.kind);
        else
            simple(ns, name, static_cast<const TXSDecimal*>(o)->toXml(), t.kind);
        return;
    }
    case Kind::Object: {
        const TRemotable* o = *static_cast<TRemotable* const*>(addr);
        if (!o) {
            // A required object that was never set has nothing to say; it is
            // written only where the schema lets it be nil.
            if (flags & Nillable) nil(ns, name);
            return;
        }
        start(ns, name);
        const ClassInfo* actual = o->classInfo();
        // In document style an object of the declared class needs no xsi:type. A derived object,
        // and any object in RPC encoding, names its actual class.
        if (rpc || actual != t.cls()) typeAttr(nsOf(actual), xmlNameOf(actual, actual->xmlName));
        objectContent(o);
        w.writeEndElement();
        return;
    }
    case Kind::Array: {
        const ArrayInfo* a = t.array();
        const TypeRef& item = a->item;
        // Unbounded members repeat their items directly under the member's own name and namespace
        // with no wrapping element. Other arrays get a wrapper named after the member, holding
        // items named by the registered item name or defaultItemName. The item namespace is the
        // member's for Unbounded, none for Unqualified, and otherwise the registered one or the
        // array type's.
        const QString iname = itemName.isEmpty() ? defaultItemName(item) : itemName;
        const QString ins = (flags & Unbounded)     ? ns
                            : (flags & Unqualified) ? QString()
                                                    : (itemNs.isEmpty() ? nsOf(a) : itemNs);
        if (!(flags & Unbounded)) {
            start(ns, name);
            if (rpc) arrayTypeAttr(item, addr);
        }
        const QString& elementName = (flags & Unbounded) ? name : iname;
        switch (item.kind) {
        case Kind::Object:
            for (const TRemotable* o : *static_cast<const ObjectArray*>(addr))
                value(ins, elementName, item, &o, Nillable, {}, {});
            break;
        case Kind::String:
            for (const QString& s : *static_cast<const QStringList*>(addr))
                simple(ins, elementName, s, Kind::String);
            break;
        case Kind::Int:
            for (int v : *static_cast<const QList<int>*>(addr))
                simple(ins, elementName, QString::number(v), Kind::Int);
            break;
        case Kind::Enum:
            for (int v : *static_cast<const QList<int>*>(addr))
                value(ins, elementName, item, &v, 0, {}, {});
            break;
        case Kind::Int64:
            for (qint64 v : *static_cast<const QList<qint64>*>(addr))
                simple(ins, elementName, QString::number(v), Kind::Int64);
            break;
        case Kind::Variant:
            for (const TVariant& v : *static_cast<const QList<TVariant>*>(addr))
                variant(ins, elementName, v);
            break;
        default:
            // A byte sequence travels as one base64 text.
            if (flags & Unbounded) start(ns, name);
            w.writeCharacters(
                QString::fromLatin1(static_cast<const QByteArray*>(addr)->toBase64()));
            if (flags & Unbounded) w.writeEndElement();
            break;
        }
        if (!(flags & Unbounded)) w.writeEndElement();
        return;
    }
    }
}

void Writer::objectContent(const TRemotable* o) {
    auto* obj = const_cast<TRemotable*>(o);
    const char* const outer = where;
    where = o->classInfo()->xmlName;
    // Base members come first, as the schema extends a base type.
    const ClassInfo* chain[32];
    int depth = 0;
    for (const ClassInfo* c = o->classInfo(); c && depth < 32; c = c->base)
        chain[depth++] = c;
    // Elements the type does not declare go back where they were read.
    const QList<OpenElement>& open = o->openContent();
    auto writeOpen = [&](int after) {
        for (const auto& e : open)
            if (e.after == after) copyXml(e.xml);
    };
    writeOpen(-1);
    int index = 0;
    for (int level = depth - 1; level >= 0; --level) {
        const ClassInfo* c = chain[level];
        if (c->memberCount == 0) continue;
        const ClassNames& names = namesOf(c);
        for (int i = 0; i < c->memberCount; ++i, ++index) {
            const MemberInfo& m = c->members[i];
            if (isSpecified(obj, m))
                value((m.flags & Unqualified) ? noNamespace : names.ns, names.members[i], m.type,
                      m.field(obj), m.flags, names.items[i], noNamespace);
            // Undeclared elements whose after equals index follow the member just handled, whether
            // or not that member was written.
            if (!open.isEmpty()) writeOpen(index);
        }
    }
    // Elements placed at or past the final index, including indices beyond the current member
    // count, are written after all members.
    for (const auto& e : open)
        if (e.after >= index) copyXml(e.xml);
    where = outer;
}

// Visits each description once, which also stops recursion through classes that refer to
// themselves. Namespaces are collected in first-seen order from each type, each base class and
// each member type.
void Writer::collectNamespaces(const TypeRef& t, QSet<const void*>& seen, QStringList& out) {
    if (!t.info || seen.contains(t.info)) return;
    seen.insert(t.info);
    const QString ns = nsOf(t.info);
    if (!ns.isEmpty() && !out.contains(ns)) out.append(ns);
    if (t.kind == Kind::Array) {
        collectNamespaces(t.array()->item, seen, out);
    } else if (t.kind == Kind::Object) {
        for (const ClassInfo* c = t.cls(); c; c = c->base) {
            const QString cns = nsOf(c);
            if (!cns.isEmpty() && !out.contains(cns)) out.append(cns);
            for (int i = 0; i < c->memberCount; ++i)
                collectNamespaces(c->members[i].type, seen, out);
        }
    }
}

// The prefix of the i-th namespace declared at the top. Short, since every
// element of the document carries one (a large answer has millions); never
// one the writer uses for a namespace of its own (xsi, xsd, soap, soapenc, t).
QString namespacePrefix(qsizetype i) {
    // The number follows the namespace's position in the collected list, not a running count: if
    // position 1 already has a prefix, positions 0 and 2 get n1 and n3.
    return QLatin1Char('n') + QString::number(i + 1);
}

// Characters outside Latin-1 become character references, so the text
// stays exact in an ISO-8859-1 request.
QByteArray toLatin1Xml(const QString& s) {
    // Each character below U+0100 becomes one byte. Any other character, with a surrogate pair
    // counted as one code point, becomes a decimal reference, so U+20AC becomes &#8364;.
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.unicode() < 0x100) {
            out.append(char(c.unicode()));
            continue;
        }
        uint code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, s[++i]);
        out.append("&#" + QByteArray::number(code) + ';');
    }
    return out;
}

bool isLatin1(const QString& encoding) {
    // The encoding name is compared without regard to case, and only these two spellings count;
    // any other encoding takes the UTF-8 path.
    const QString e = encoding.toLower();
    return e == QLatin1String("iso-8859-1") || e == QLatin1String("latin1");
}

// For Latin-1 the body is written to a QString with no start document, and the declaration naming
// ISO-8859-1 is added by hand because the text is converted afterwards. Otherwise the writer
// produces UTF-8 bytes with its own declaration.
template <class Body> QByteArray envelope(const QString& encoding, Body body) {
    if (isLatin1(encoding)) {
        QString text;
        QXmlStreamWriter w(&text);
        body(w);
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + toLatin1Xml(text);
    }
    QByteArray out;
    out.reserve(4096);
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    body(w);
    w.writeEndDocument();
    return out;
}

} // namespace

QString encodingOf(const InterfaceEntry& iface) {
    // An interface with no encoding set uses UTF-8. The same name feeds both the envelope and the
    // Content-Type header, so contentTypeFor gives "text/xml; charset=utf-8" by default.
    return iface.encoding.isEmpty() ? QStringLiteral("utf-8") : iface.encoding;
}

QByteArray contentTypeFor(const InterfaceEntry& iface) {
    return "text/xml; charset=" + encodingOf(iface).toLatin1();
}

QByteArray serializeRequest(const InterfaceEntry& iface, const OperationInfo& op,
                            void* const* args) {
    // Document style writes qualified elements without xsi:type. Any other style is RPC-encoded,
    // with xsi:type on values and the soapenc encoding style on the body.
    const bool rpc = !iface.isDocument();
    // The operation's registered entry supplies flags, item names and namespaces for each
    // parameter; an operation with no entry gets a default-constructed one.
    const OperationEntry opEntry = iface.operations.value(QLatin1String(op.name));
    return envelope(encodingOf(iface), [&](QXmlStreamWriter& w) {
        Writer writer(w, rpc);
        const QString env = QLatin1String(kSoapEnvNs);
        w.writeNamespace(env, QStringLiteral("soap"));
        w.writeNamespace(QLatin1String(kXsiNs), QStringLiteral("xsi"));
        w.writeNamespace(QLatin1String(kXsdNs), QStringLiteral("xsd"));
        // xsd is entered as a known prefix, so typeAttr writes xsd: types without declaring the
        // namespace again.
        writer.prefixes.insert(QLatin1String(kXsdNs), QStringLiteral("xsd"));
        w.writeStartElement(env, QStringLiteral("Envelope"));
        if (rpc) w.writeNamespace(QLatin1String(kSoapEncNs), QStringLiteral("soapenc"));
        w.writeStartElement(env, QStringLiteral("Body"));
        if (rpc) w.writeAttribute(env, QStringLiteral("encodingStyle"), QLatin1String(kSoapEncNs));
        // Every namespace the call can use is declared once on the operation
        // element, so the body carries no repeated declarations.
        QSet<const void*> seen;
        // The interface namespace comes first and so gets n1 unless it is empty. The namespaces of
        // parameter types and registered parameter namespaces follow.
        QStringList namespaces{iface.ns};
        for (int i = 0; i < op.paramCount; ++i)
            writer.collectNamespaces(op.params[i].type, seen, namespaces);
        for (const auto& p : opEntry.params)
            if (!p.ns.isEmpty() && !namespaces.contains(p.ns)) namespaces.append(p.ns);
        for (qsizetype i = 0; i < namespaces.size(); ++i) {
            if (namespaces[i].isEmpty() || writer.prefixes.contains(namespaces[i])) continue;
            const QString prefix = namespacePrefix(i);
            w.writeNamespace(namespaces[i], prefix); // declared on the next element
            writer.prefixes.insert(namespaces[i], prefix);
        }
        w.writeStartElement(iface.ns, QLatin1String(op.name));
        for (int i = 0; i < op.paramCount; ++i) {
            const ParamInfo& p = op.params[i];
            // Out parameters are not sent. args is indexed by parameter position, so it needs an
            // entry for every parameter, Out ones included.
            if (p.mode == ParamMode::Out) continue;
            const auto rec = opEntry.params.value(QLatin1String(p.name));
            // In document style a parameter is qualified by the interface namespace unless it is
            // registered Unqualified; in RPC encoding no parameter is.
            const bool qualified = !rpc && !(rec.flags & Unqualified);
            writer.value(qualified ? iface.ns : QString(), QLatin1String(p.name), p.type, args[i],
                         rec.flags, rec.itemName, rec.ns);
        }
        // Closes the operation element, Body and Envelope, in that order.
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
}

// Writes one element in document style with no XML declaration. Only xsi is declared besides the
// collected namespaces; xsd has no prefix here, so a variant's typeAttr declares t for it on each
// element that needs it.
QByteArray serializeValue(const TypeRef& t, const void* value, const QString& ns,
                          const QString& elementName, quint8 flags, const QString& itemName) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    Writer writer(w, false);
    w.writeNamespace(QLatin1String(kXsiNs), QStringLiteral("xsi"));
    QSet<const void*> seen;
    QStringList namespaces{ns};
    writer.collectNamespaces(t, seen, namespaces);
    for (qsizetype i = 0; i < namespaces.size(); ++i) {
        if (namespaces[i].isEmpty() || writer.prefixes.contains(namespaces[i])) continue;
        const QString prefix = namespacePrefix(i);
        w.writeNamespace(namespaces[i], prefix);
        writer.prefixes.insert(namespaces[i], prefix);
    }
    writer.value(ns, elementName, t, value, flags, itemName, {});
    return out;
}

QByteArray serializeObject(const TRemotable* object, const QString& ns,
                           const QString& elementName) {
    // The type comes from the object itself. value reads the object pointer through the
    // parameter's address, the same way it reads an object member's slot.
    return serializeValue(TypeRef{Kind::Object, object ? object->classInfo() : nullptr}, &object,
                          ns, elementName);
}

} // namespace zelta::soap
