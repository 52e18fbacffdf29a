#include "platform/soap/Reader.h"
#include "platform/soap/Serializer.h"
#include "platform/soap/XmlCopy.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <memory>

namespace zelta::soap {

namespace {

class Reader {
public:
    Reader(const QByteArray& xml, bool rpc, const ReaderLimits& limits)
        : r(xml), rpc(rpc), limits(limits), reg(RemClassRegistry::instance()) {
        if (xml.size() > limits.maxDocument)
            throw SoapError(QStringLiteral("Resposta grande demais (%1 bytes).").arg(xml.size()));
    }

    [[noreturn]] void fail(const QString& what) {
        throw SoapError(
            QStringLiteral("Resposta SOAP recusada (linha %1): %2").arg(r.lineNumber()).arg(what));
    }

    // Every token passes here, so the namespaces in scope are known (the
    // reader names a type in an attribute by its prefix).
    QXmlStreamReader::TokenType token() {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            QList<QPair<QString, QString>> decls;
            for (const auto& d : r.namespaceDeclarations())
                decls.append({d.prefix().toString(), d.namespaceUri().toString()});
            scopes.append(std::move(decls));
        } else if (t == QXmlStreamReader::EndElement && !scopes.isEmpty()) {
            scopes.removeLast();
        }
        return t;
    }
    QString namespaceForPrefix(const QString& prefix) const {
        for (qsizetype i = scopes.size() - 1; i >= 0; --i)
            for (const auto& d : scopes[i])
                if (d.first == prefix) return d.second;
        return {};
    }
    QList<QList<QPair<QString, QString>>> scopes;

    // Next start or end element; refuses DTDs and entity references before
    // anything is expanded, and stray text between elements.
    QXmlStreamReader::TokenType next() {
        for (;;) {
            const auto t = token();
            switch (t) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::EndDocument:
                return t;
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("declaração de DTD não é aceita."));
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("referência a entidade não é aceita."));
            case QXmlStreamReader::Invalid:
                fail(r.errorString());
            case QXmlStreamReader::Characters:
                if (!r.isWhitespace())
                    fail(QStringLiteral("texto inesperado \"%1\".").arg(r.text().left(40)));
                continue;
            default:
                continue;
            }
        }
    }

    void expectStart(QLatin1String ns, QLatin1String name) {
        if (next() != QXmlStreamReader::StartElement || r.name() != name || r.namespaceUri() != ns)
            fail(QStringLiteral("esperado o elemento %1.").arg(name));
    }

    // Text content of the current element; no child elements, bounded size.
    QString text() {
        QString out;
        for (;;) {
            const auto t = token();
            if (t == QXmlStreamReader::Characters) {
                if (out.size() + r.text().size() > limits.maxText)
                    fail(QStringLiteral("texto maior que %1 caracteres.").arg(limits.maxText));
                out += r.text();
            } else if (t == QXmlStreamReader::EndElement) {
                return out;
            } else if (t == QXmlStreamReader::StartElement) {
                fail(QStringLiteral("elemento <%1> onde se esperava texto.").arg(r.name()));
            } else if (t == QXmlStreamReader::EntityReference) {
                fail(QStringLiteral("referência a entidade não é aceita."));
            } else if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::DTD) {
                fail(r.hasError() ? r.errorString() : QStringLiteral("DTD não é aceita."));
            }
        }
    }

    bool isNil() {
        const auto v = r.attributes().value(QLatin1String(kXsiNs), QLatin1String("nil"));
        return v == QLatin1String("true") || v == QLatin1String("1");
    }

    void skipEmpty() {
        if (next() != QXmlStreamReader::EndElement)
            fail(QStringLiteral("elemento nulo com conteúdo."));
    }

    // An element copied whole as XML text (embedded documents, fault detail).
    QString capture(bool includeSelf, int depth) {
        QString out;
        QXmlStreamWriter w(&out);
        if (includeSelf) detail::copyToken(r, w, true);
        int level = 0;
        for (;;) {
            const auto t = token();
            if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
                fail(QStringLiteral("DTD ou entidade não é aceita."));
            if (t == QXmlStreamReader::Invalid) fail(r.errorString());
            if (t == QXmlStreamReader::StartElement && ++level + depth > limits.maxDepth)
                fail(QStringLiteral("aninhamento profundo demais."));
            if (t == QXmlStreamReader::EndElement && level-- == 0) {
                if (includeSelf) w.writeCurrentToken(r);
                break;
            }
            detail::copyToken(r, w,
                              !includeSelf && level == 1 && t == QXmlStreamReader::StartElement);
            if (out.size() > limits.maxText)
                fail(QStringLiteral("texto maior que %1 caracteres.").arg(limits.maxText));
        }
        return out;
    }

    template <class T> T integer(qlonglong lo, qlonglong hi, const char* type) {
        const QString s = text().trimmed();
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        if (!ok || v < lo || v > hi)
            fail(QStringLiteral("valor \"%1\" não é %2.").arg(s.left(40), QLatin1String(type)));
        return T(v);
    }

    void value(const TypeRef& t, void* addr, quint8 flags, const QString& itemName, int depth);
    void objectContent(TRemotable* o, int depth);
    void arrayItems(const ArrayInfo& a, void* addr, const QString& itemName, int depth);
    void appendItem(const TypeRef& item, void* addr, int depth);

    QXmlStreamReader r;
    bool rpc;
    const ReaderLimits& limits;
    RemClassRegistry& reg;
};

void Reader::value(const TypeRef& t, void* addr, quint8 flags, const QString& itemName, int depth) {
    if (depth > limits.maxDepth) fail(QStringLiteral("aninhamento profundo demais."));
    if (t.kind == Kind::XmlDocument) {
        *static_cast<QString*>(addr) = capture((flags & Reference) != 0, depth);
        return;
    }
    if (isNil()) {
        skipEmpty();
        if (t.kind == Kind::Object || t.kind == Kind::DateTime || t.kind == Kind::Decimal) {
            auto& slot = *static_cast<TRemotable**>(addr);
            delete slot;
            slot = nullptr;
        }
        return;
    }
    switch (t.kind) {
    case Kind::String:
        *static_cast<QString*>(addr) = text();
        return;
    case Kind::Int:
        *static_cast<int*>(addr) = integer<int>(INT_MIN, INT_MAX, "int");
        return;
    case Kind::Int64:
        *static_cast<qint64*>(addr) = integer<qint64>(LLONG_MIN, LLONG_MAX, "long");
        return;
    case Kind::Short:
        *static_cast<qint16*>(addr) = integer<qint16>(-32768, 32767, "short");
        return;
    case Kind::UByte:
        *static_cast<quint8*>(addr) = integer<quint8>(0, 255, "unsignedByte");
        return;
    case Kind::Bool: {
        const QString s = text().trimmed();
        if (s == QLatin1String("true") || s == QLatin1String("1"))
            *static_cast<bool*>(addr) = true;
        else if (s == QLatin1String("false") || s == QLatin1String("0"))
            *static_cast<bool*>(addr) = false;
        else
            fail(QStringLiteral("valor \"%1\" não é boolean.").arg(s.left(40)));
        return;
    }
    case Kind::Double: {
        const QString s = text().trimmed();
        bool ok = false;
        double d = s.toDouble(&ok);
        if (!ok) {
            if (s == QLatin1String("INF"))
                d = qInf(), ok = true;
            else if (s == QLatin1String("-INF"))
                d = -qInf(), ok = true;
            else if (s == QLatin1String("NaN"))
                d = qQNaN(), ok = true;
        }
        if (!ok) fail(QStringLiteral("valor \"%1\" não é double.").arg(s.left(40)));
        *static_cast<double*>(addr) = d;
        return;
    }
    case Kind::Bytes: {
        auto res = QByteArray::fromBase64Encoding(text().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
        if (!res) fail(QStringLiteral("base64 inválido."));
        *static_cast<QByteArray*>(addr) = *res;
        return;
    }
    case Kind::Enum: {
        const QString s = text().trimmed();
        const EnumInfo* e = t.enumeration();
        for (int i = 0; i < e->count; ++i) {
            if (s == QLatin1String(e->literals[i])) {
                *static_cast<int*>(addr) = i;
                return;
            }
        }
        fail(QStringLiteral("valor \"%1\" não pertence a %2.")
                 .arg(s.left(40), QLatin1String(e->name)));
    }
    case Kind::DateTime:
    case Kind::Decimal: {
        TRemotable* v = nullptr;
        try {
            v = t.kind == Kind::DateTime ? static_cast<TRemotable*>(TXSDateTime::fromXml(text()))
                                         : new TXSDecimal(text());
        } catch (const SoapError& e) {
            fail(e.message());
        }
        replaceOwned(*static_cast<TRemotable**>(addr), v);
        return;
    }
    case Kind::Object: {
        const ClassInfo* cls = t.cls();
        const auto typeAttr = r.attributes().value(QLatin1String(kXsiNs), QLatin1String("type"));
        if (!typeAttr.isEmpty()) {
            // A derived class named by the sender: it must be one we know
            // and one that fits where it stands.
            const qsizetype colon = typeAttr.indexOf(QLatin1Char(':'));
            const QString prefix = colon < 0 ? QString() : typeAttr.left(colon).toString();
            const QString local = typeAttr.mid(colon + 1).toString();
            const QString ns = namespaceForPrefix(prefix);
            if (const ClassInfo* named = reg.findClass(ns, local, cls))
                cls = named;
            else if (local != QLatin1String(cls->xmlName) && local != reg.xmlNameOf(cls))
                fail(QStringLiteral("tipo %1 não serve onde se espera %2.")
                         .arg(local, QLatin1String(cls->xmlName)));
        }
        std::unique_ptr<TRemotable> o(cls->create());
        objectContent(o.get(), depth + 1);
        replaceOwned(*static_cast<TRemotable**>(addr), o.release());
        return;
    }
    case Kind::Array:
        arrayItems(*t.array(), addr, itemName, depth + 1);
        return;
    case Kind::XmlDocument:
        return;
    }
}

void Reader::appendItem(const TypeRef& item, void* addr, int depth) {
    switch (item.kind) {
    case Kind::Object: {
        TRemotable* o = nullptr;
        try {
            value(item, &o, Nillable, {}, depth);
        } catch (...) {
            delete o;
            throw;
        }
        static_cast<ObjectArray*>(addr)->append(o);
        return;
    }
    case Kind::String: {
        QString s;
        value(item, &s, 0, {}, depth);
        static_cast<QStringList*>(addr)->append(s);
        return;
    }
    case Kind::Int: {
        int v = 0;
        value(item, &v, 0, {}, depth);
        static_cast<QList<int>*>(addr)->append(v);
        return;
    }
    case Kind::Int64: {
        qint64 v = 0;
        value(item, &v, 0, {}, depth);
        static_cast<QList<qint64>*>(addr)->append(v);
        return;
    }
    default: {
        QByteArray v;
        value(TypeRef{Kind::Bytes, nullptr}, &v, 0, {}, depth);
        static_cast<QByteArray*>(addr)->append(v);
        return;
    }
    }
}

void Reader::arrayItems(const ArrayInfo& a, void* addr, const QString& itemName, int depth) {
    if (a.item.kind == Kind::Bytes || a.item.kind == Kind::UByte) {
        value(TypeRef{Kind::Bytes, nullptr}, addr, 0, {}, depth);
        return;
    }
    QString expected = itemName;
    if (expected.isEmpty() && a.item.kind == Kind::Object) {
        expected = reg.xmlNameOf(a.item.cls());
        if (expected.isEmpty()) expected = QLatin1String(a.item.cls()->xmlName);
    }
    // A fresh array each time the element is read: what was there before
    // belongs to this object and goes.
    if (a.item.kind == Kind::Object)
        replaceOwnedArray(*static_cast<ObjectArray*>(addr), {});
    else if (a.item.kind == Kind::String)
        static_cast<QStringList*>(addr)->clear();
    else if (a.item.kind == Kind::Int)
        static_cast<QList<int>*>(addr)->clear();
    else if (a.item.kind == Kind::Int64)
        static_cast<QList<qint64>*>(addr)->clear();
    while (next() == QXmlStreamReader::StartElement) {
        // RPC/encoded arrays name their items freely ("item"); literal ones
        // by the registered item name.
        if (!rpc && !expected.isEmpty() && r.name() != expected)
            fail(QStringLiteral("elemento desconhecido <%1> na lista %2.")
                     .arg(r.name(), QLatin1String(a.name)));
        appendItem(a.item, addr, depth);
    }
}

void Reader::objectContent(TRemotable* o, int depth) {
    const ClassInfo* leaf = o->classInfo();
    while (next() == QXmlStreamReader::StartElement) {
        const QStringView name = r.name();
        const MemberInfo* found = nullptr;
        const ClassInfo* level = nullptr;
        for (const ClassInfo* c = leaf; c && !found; c = c->base) {
            for (int i = 0; i < c->memberCount; ++i) {
                const MemberInfo& m = c->members[i];
                if (name == QLatin1String(m.name)) {
                    found = &m;
                    level = c;
                    break;
                }
            }
        }
        if (!found)
            fail(QStringLiteral("elemento desconhecido <%1> em %2.")
                     .arg(name, QLatin1String(leaf->xmlName)));
        if (!rpc && !(found->flags & (Unqualified | Reference))) {
            const QString ns = reg.namespaceOf(level);
            if (r.namespaceUri() != ns)
                fail(QStringLiteral("elemento <%1> no namespace \"%2\", esperado \"%3\".")
                         .arg(name, r.namespaceUri(), ns));
        }
        void* addr = found->field(o);
        if (found->type.kind == Kind::Array && (found->flags & Unbounded)) {
            appendItem(found->type.array()->item, addr, depth);
        } else {
            const QString itemName = found->type.kind == Kind::Array
                                         ? reg.itemNameOf(level, QLatin1String(found->name))
                                         : QString();
            value(found->type, addr, found->flags, itemName, depth);
        }
        if (found->specified) *found->specified(o) = true;
    }
}

} // namespace

void readResponse(const QByteArray& xml, const InterfaceEntry& iface, const OperationInfo& op,
                  void* result, void* const* args, const ReaderLimits& limits) {
    const bool rpc = !iface.isDocument();
    Reader rd(xml, rpc, limits);
    const QLatin1String env(kSoapEnvNs);
    rd.expectStart(env, QLatin1String("Envelope"));
    if (rd.next() != QXmlStreamReader::StartElement || rd.r.namespaceUri() != env)
        rd.fail(QStringLiteral("esperado o elemento Body."));
    if (rd.r.name() == QLatin1String("Header")) {
        rd.capture(false, 1);
        rd.expectStart(env, QLatin1String("Body"));
    } else if (rd.r.name() != QLatin1String("Body")) {
        rd.fail(QStringLiteral("esperado o elemento Body."));
    }
    if (rd.next() != QXmlStreamReader::StartElement) {
        if (op.hasResult) rd.fail(QStringLiteral("resposta vazia."));
        return;
    }
    if (rd.r.name() == QLatin1String("Fault") && rd.r.namespaceUri() == env) {
        QString code, text, detail;
        while (rd.next() == QXmlStreamReader::StartElement) {
            const QString n = rd.r.name().toString();
            if (n == QLatin1String("faultcode"))
                code = rd.text().trimmed();
            else if (n == QLatin1String("faultstring"))
                text = rd.text();
            else if (n == QLatin1String("detail"))
                detail = rd.capture(false, 3);
            else
                rd.capture(false, 3);
        }
        throw SoapFault(code, text, detail);
    }
    const OperationEntry opEntry = iface.operations.value(QLatin1String(op.name));
    bool resultRead = false;
    while (rd.next() == QXmlStreamReader::StartElement) {
        const QString n = rd.r.name().toString();
        int param = -1;
        if (rpc) {
            for (int i = 0; i < op.paramCount; ++i)
                if (op.params[i].mode != ParamMode::In && n == QLatin1String(op.params[i].name))
                    param = i;
        }
        if (param >= 0) {
            const auto rec = opEntry.params.value(n);
            const TypeRef& type = op.params[param].type;
            if (type.kind == Kind::Object || type.kind == Kind::DateTime ||
                type.kind == Kind::Decimal) {
                // What the caller passed in stays the caller's: the answer
                // takes its place without releasing it.
                TRemotable* fresh = nullptr;
                rd.value(type, &fresh, rec.flags, rec.itemName, 3);
                *static_cast<TRemotable**>(args[param]) = fresh;
            } else {
                rd.value(type, args[param], rec.flags, rec.itemName, 3);
            }
            continue;
        }
        const bool nameFits = opEntry.returnName.isEmpty() || n == opEntry.returnName;
        if (!op.hasResult || resultRead || !nameFits)
            rd.fail(QStringLiteral("elemento desconhecido <%1> na resposta de %2.")
                        .arg(n, QLatin1String(op.name)));
        rd.value(op.result, result, opEntry.resultFlags, {}, 3);
        resultRead = true;
    }
    // What follows the answer must close the envelope and nothing more.
    if (rd.next() != QXmlStreamReader::EndElement)
        rd.fail(QStringLiteral("conteúdo após a resposta."));
    if (rd.next() != QXmlStreamReader::EndElement) rd.fail(QStringLiteral("conteúdo após o Body."));
    if (rd.next() != QXmlStreamReader::EndDocument)
        rd.fail(QStringLiteral("conteúdo após o Envelope."));
}

TRemotable* readObject(const QByteArray& xml, const ClassInfo& cls, const ReaderLimits& limits) {
    Reader rd(xml, false, limits);
    if (rd.next() != QXmlStreamReader::StartElement) rd.fail(QStringLiteral("documento vazio."));
    TRemotable* o = nullptr;
    try {
        rd.value(TypeRef{Kind::Object, &cls}, &o, Nillable, {}, 0);
        if (rd.next() != QXmlStreamReader::EndDocument)
            rd.fail(QStringLiteral("conteúdo após o elemento."));
    } catch (...) {
        delete o;
        throw;
    }
    return o;
}

} // namespace zelta::soap
