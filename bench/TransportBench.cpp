// The transport-management contract's largest record 10,000 times: the
// answer of ICargas.BuscarCarga (an envelope whose payload is a list of
// CargaIntegracao, every one of its 269 members set) written and read by the
// web-service layer, against Qt's XML stream classes writing it from, and
// reading it into, plain structures by hand.
#include "platform/soap/Reader.h"
#include "platform/soap/Serializer.h"
#include "services/ServiceUnits.h"
#include "services/WSCargas.h"

#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace zelta::soap;
using namespace zelta::services::WSCargas;

namespace {

// Number of loads in every answer: both writers encode this many, and both reading benchmarks
// check their result count against it.
constexpr int kCargas = 10000;
// Service namespace of the BuscarCargaResult element, used by the serializer and the hand writer
// alike.
const QString kSvc = QStringLiteral("http://tempuri.org/");

// Keeps the service units loaded for the lifetime of one benchmark body and unloads them when it
// leaves scope. The registry and class lookups that build answers and the schedule run while one
// is alive.
struct Loaded {
    Loaded() { zelta::services::servicesLoad(); }
    ~Loaded() { zelta::services::servicesUnload(); }
};

// How a member is carried, in the plain structures and on the wire.
enum class Shape : quint8 { Text, Number, Bool, Decimal, Enum, Object, Texts, Numbers, Objects };

// One member of the load as a hand-written writer or reader sees it: its
// name, namespace and shape, and where its value sits in the plain record.
struct Field {
    // Element local name; it is also the key of Schedule::byName.
    QString name;
    Shape shape;
    int slot;             // index into the plain record's list of its shape
    QString typeNs;       // an object's or array's items' namespace
    QString itemName;     // an array's item element
    QStringList literals; // an enumeration's literals
    const ClassInfo* cls; // an object's (or an object item's) class
};

// A load as plain structures.
struct PlainCarga {
    std::vector<QString> texts;  // texts and decimals
    std::vector<qint64> numbers; // integers
    std::vector<quint8> flags;   // Booleans, enumeration ordinals, objects present
    // One list per array member, items kept as text: integers and enumeration ordinals as decimal
    // strings, one empty string per object item.
    std::vector<QStringList> lists;
};

// Built once by schedule() from the class registry; fields follows the class's member order, and
// byName maps a member name to its index in fields for the hand reader.
struct Schedule {
    QString ns; // the load's namespace
    QString envNs;
    std::vector<Field> fields;
    // One counter per Shape value, but only the Text, Number, Bool and Texts entries grow, because
    // schedule() folds the other shapes into those four buckets.
    int counts[9] = {};
    QStringList namespaces; // of the objects and lists below the load
    QHash<QString, int> byName;
};

// Maps a registry member kind to a Shape, splitting arrays by item kind; any other kind throws
// std::logic_error, so schedule() fails at once on a member the hand code cannot carry.
Shape shapeOf(const TypeRef& t) {
    switch (t.kind) {
    case Kind::String:
        return Shape::Text;
    case Kind::Int:
    case Kind::Int64:
        return Shape::Number;
    case Kind::Bool:
        return Shape::Bool;
    case Kind::Decimal:
        return Shape::Decimal;
    case Kind::Enum:
        return Shape::Enum;
    case Kind::Object:
        return Shape::Object;
    case Kind::Array:
        switch (t.array()->item.kind) {
        case Kind::Object:
            return Shape::Objects;
        case Kind::String:
            return Shape::Texts;
        default:
            return Shape::Numbers; // integers and enumeration ordinals
        }
    default:
        throw std::logic_error("a member kind the load does not have");
    }
}

// The load's 269 members as the hand-written code would list them.
const Schedule& schedule() {
    // Filled on first call by an immediately invoked lambda; static-local initialisation runs it
    // once, and later calls return the cached result.
    static const Schedule s = [] {
        Schedule out;
        const auto& reg = RemClassRegistry::instance();
        out.ns = reg.namespaceOf(&CargaIntegracao2::info);
        out.envNs = reg.namespaceOf(&RetornoOfArrayOfCargaIntegracaoVQbIXuKl2::info);
        const ClassInfo& c = CargaIntegracao2::info;
        for (int i = 0; i < c.memberCount; ++i) {
            const MemberInfo& m = c.members[i];
            // Slot and class start empty and are filled below according to the member's kind.
            Field f{QLatin1String(m.name), shapeOf(m.type), 0, {}, {}, {}, nullptr};
            // Decimals share the text vector, enumerations and objects share the flag vector, and
            // all three array shapes share the list vector. For example, members Text, Decimal,
            // Text in that order get text slots 0, 1, 2.
            int bucket = int(f.shape);
            if (f.shape == Shape::Decimal) bucket = int(Shape::Text);
            if (f.shape == Shape::Enum || f.shape == Shape::Object) bucket = int(Shape::Bool);
            if (f.shape == Shape::Texts || f.shape == Shape::Numbers || f.shape == Shape::Objects)
                bucket = int(Shape::Texts);
            // Post-increment hands each member the next free index of its bucket, so counts ends
            // as the size each PlainCarga vector needs.
            f.slot = out.counts[bucket]++;
            // Literals are copied in ordinal order, so literals[ordinal] gives the wire text and
            // indexOf turns it back into the ordinal.
            if (m.type.kind == Kind::Enum)
                for (int l = 0; l < m.type.enumeration()->count; ++l)
                    f.literals << QString::fromUtf8(m.type.enumeration()->literals[l]);
            if (m.type.kind == Kind::Object) {
                f.cls = m.type.cls();
                f.typeNs = reg.namespaceOf(f.cls);
            }
            if (m.type.kind == Kind::Array) {
                const TypeRef& item = m.type.array()->item;
                // An array takes the namespace of the array type itself, not of its items; the
                // item element name comes from the registry for this class and member.
                f.typeNs = reg.namespaceOf(m.type.info);
                f.itemName = reg.itemNameOf(&c, f.name);
                if (item.kind == Kind::Object) f.cls = item.cls();
                // Enumeration-item arrays keep their literals, so writePlain emits literal names
                // for the ordinals held in lists.
                if (item.kind == Kind::Enum)
                    for (int l = 0; l < item.enumeration()->count; ++l)
                        f.literals << QString::fromUtf8(item.enumeration()->literals[l]);
            }
            // Each distinct namespace other than the load's own is gathered once, for writePlain
            // to declare at the top; empty namespaces are skipped.
            if (!f.typeNs.isEmpty() && f.typeNs != out.ns && !out.namespaces.contains(f.typeNs))
                out.namespaces << f.typeNs;
            // The index is taken before push_back, so it equals the new field's position.
            out.byName.insert(f.name, int(out.fields.size()));
            out.fields.push_back(f);
        }
        return out;
    }();
    return s;
}

// The i-th load, every member set: texts and numbers of its own, objects
// present (empty), one item in every list.
TRemotable* filledCarga(int i) {
    // Each member is written through the raw address from m.field, cast to the C++ type that the
    // kind and the nullable flag select.
    TRemotable* o = CargaIntegracao2::info.create();
    const ClassInfo& c = CargaIntegracao2::info;
    for (int k = 0; k < c.memberCount; ++k) {
        const MemberInfo& m = c.members[k];
        void* addr = m.field(o);
        switch (m.type.kind) {
        case Kind::String:
            *static_cast<QString*>(addr) = QStringLiteral("C%1-%2").arg(i).arg(k);
            break;
        case Kind::Int:
            if (m.type.nullable)
                *static_cast<std::optional<int>*>(addr) = i + k;
            else
                *static_cast<int*>(addr) = i + k;
            break;
        case Kind::Int64:
            *static_cast<qint64*>(addr) = 9000000000LL + i;
            break;
        case Kind::Bool:
            if (m.type.nullable)
                *static_cast<std::optional<bool>*>(addr) = (i + k) % 2 == 0;
            else
                *static_cast<bool*>(addr) = (i + k) % 2 == 0;
            break;
        case Kind::Decimal:
            // replaceOwned installs the new decimal into the owned pointer slot; its text is
            // "<i>.25", e.g. "7.25" for load 7.
            replaceOwned(*static_cast<TRemotable**>(addr),
                         static_cast<TRemotable*>(new TXSDecimal(QStringLiteral("%1.25").arg(i))));
            break;
        case Kind::Enum: {
            // The ordinal cycles through the literals: with 4 literals, i = 2 and k = 7 give 9 % 4
            // = 1.
            const int v = (i + k) % m.type.enumeration()->count;
            if (m.type.nullable)
                *static_cast<std::optional<int>*>(addr) = v;
            else
                *static_cast<int*>(addr) = v;
            break;
        }
        case Kind::Object:
            // Objects are present but keep their default members, so they serialize as empty
            // elements.
            replaceOwned(*static_cast<TRemotable**>(addr), m.type.cls()->create());
            break;
        case Kind::Array: {
            const TypeRef& item = m.type.array()->item;
            // Every array gets exactly one item: an empty object, "L<i>", or i % 7.
            if (item.kind == Kind::Object)
                replaceOwnedArray(*static_cast<ObjectArray*>(addr), {item.cls()->create()});
            else if (item.kind == Kind::String)
                *static_cast<QStringList*>(addr) = {QStringLiteral("L%1").arg(i)};
            else
                *static_cast<QList<int>*>(addr) = {i % 7};
            break;
        }
        default:
            break;
        }
        *m.specified(o) = true;
    }
    return o;
}

// Builds the envelope with code 200, status true, a message and kCargas loads; the caller owns the
// result and deletes it through a unique_ptr.
RetornoOfArrayOfCargaIntegracaoVQbIXuKl2* filledAnswer() {
    auto* r = new RetornoOfArrayOfCargaIntegracaoVQbIXuKl2();
    r->setCodigoMensagem(200);
    r->setStatus(true);
    r->setMensagem(QStringLiteral("Cargas encontradas"));
    ObjectArray cargas;
    cargas.reserve(kCargas);
    for (int i = 0; i < kCargas; ++i)
        cargas.append(filledCarga(i));
    r->setObjeto(cargas);
    return r;
}

// The same loads as plain structures.
std::vector<PlainCarga> plainCargas() {
    const Schedule& s = schedule();
    std::vector<PlainCarga> out(kCargas);
    for (int i = 0; i < kCargas; ++i) {
        PlainCarga& p = out[size_t(i)];
        // Vectors are sized from the schedule's bucket counts and indexed by each field's slot.
        p.texts.resize(size_t(s.counts[int(Shape::Text)]));
        p.numbers.resize(size_t(s.counts[int(Shape::Number)]));
        p.flags.resize(size_t(s.counts[int(Shape::Bool)]));
        p.lists.resize(size_t(s.counts[int(Shape::Texts)]));
        for (int k = 0; k < int(s.fields.size()); ++k) {
            const Field& f = s.fields[size_t(k)];
            switch (f.shape) {
            case Shape::Text:
                // k is the member index in fields, which follows the class member order, so it
                // matches filledCarga's k.
                p.texts[size_t(f.slot)] = QStringLiteral("C%1-%2").arg(i).arg(k);
                break;
            case Shape::Decimal:
                p.texts[size_t(f.slot)] = QStringLiteral("%1.25").arg(i);
                break;
            case Shape::Number:
                p.numbers[size_t(f.slot)] =
                    f.name == QLatin1String("ProtocoloCotacao") ? 9000000000LL + i : i + k;
                break;
            case Shape::Bool:
                p.flags[size_t(f.slot)] = (i + k) % 2 == 0;
                break;
            case Shape::Enum:
                // Same ordinal formula as filledCarga, held in a byte.
                p.flags[size_t(f.slot)] = quint8((i + k) % f.literals.size());
                break;
            case Shape::Object:
                p.flags[size_t(f.slot)] = 1;
                break;
            case Shape::Texts:
                p.lists[size_t(f.slot)] = {QStringLiteral("L%1").arg(i)};
                break;
            case Shape::Numbers:
                p.lists[size_t(f.slot)] = {QString::number(i % 7)};
                break;
            case Shape::Objects:
                // One empty string stands for the one empty object item; writePlain uses only the
                // list's size.
                p.lists[size_t(f.slot)] = {QString()};
                break;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- writing

void BM_SoapSerializeCargas10k(benchmark::State& state) {
    // The answer is declared after this guard, so it is deleted before the services unload.
    Loaded loaded;
    std::unique_ptr<RetornoOfArrayOfCargaIntegracaoVQbIXuKl2> answer(filledAnswer());
    // Describes the envelope class; the serializer receives the address of the object pointer.
    const TypeRef type{Kind::Object, &RetornoOfArrayOfCargaIntegracaoVQbIXuKl2::info};
    TRemotable* value = answer.get();
    qsizetype bytes = 0;
    for (auto _ : state) {
        // The whole answer is serialized anew each iteration; bytes keeps the last size for the
        // counter.
        const QByteArray xml = serializeValue(type, &value, kSvc, "BuscarCargaResult");
        bytes = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SoapSerializeCargas10k)->Unit(benchmark::kMillisecond);

// Writes the same element tree by hand: the result element with the envelope's code and message,
// Objeto wrapping one CargaIntegracao per load, then Status.
void writePlain(QXmlStreamWriter& w, const Schedule& s, const std::vector<PlainCarga>& cargas) {
    w.writeStartElement(kSvc, "BuscarCargaResult");
    // Every namespace declared once, at the top.
    w.writeNamespace(kSvc, "t");
    w.writeNamespace(s.envNs, "r");
    w.writeNamespace(s.ns, "c");
    // Foreign namespaces get the prefixes x0, x1, ... in the order schedule() found them.
    for (int i = 0; i < s.namespaces.size(); ++i)
        w.writeNamespace(s.namespaces[i], QStringLiteral("x%1").arg(i));
    // Envelope members are written from constants, not taken from the plain records.
    w.writeTextElement(s.envNs, "CodigoMensagem", QString::number(200));
    w.writeTextElement(s.envNs, "Mensagem", QStringLiteral("Cargas encontradas"));
    w.writeStartElement(s.envNs, "Objeto");
    for (const PlainCarga& p : cargas) {
        w.writeStartElement(s.ns, "CargaIntegracao");
        for (const Field& f : s.fields) {
            switch (f.shape) {
            case Shape::Text:
            case Shape::Decimal:
                w.writeTextElement(s.ns, f.name, p.texts[size_t(f.slot)]);
                break;
            case Shape::Number:
                w.writeTextElement(s.ns, f.name, QString::number(p.numbers[size_t(f.slot)]));
                break;
            case Shape::Bool:
                w.writeTextElement(s.ns, f.name,
                                   p.flags[size_t(f.slot)] ? QStringLiteral("true")
                                                           : QStringLiteral("false"));
                break;
            case Shape::Enum:
                // The stored ordinal indexes the literal list.
                w.writeTextElement(s.ns, f.name, f.literals[p.flags[size_t(f.slot)]]);
                break;
            case Shape::Object:
                w.writeEmptyElement(s.ns, f.name);
                break;
            case Shape::Texts:
            case Shape::Numbers:
                w.writeStartElement(s.ns, f.name);
                for (const QString& item : p.lists[size_t(f.slot)])
                    w.writeTextElement(f.typeNs, f.itemName,
                                       f.literals.isEmpty() ? item : f.literals[item.toInt()]);
                w.writeEndElement();
                break;
            case Shape::Objects:
                w.writeStartElement(s.ns, f.name);
                // One empty item element per entry, as plainCargas stores one empty string per
                // object.
                for (qsizetype n = 0; n < p.lists[size_t(f.slot)].size(); ++n)
                    w.writeEmptyElement(f.typeNs, f.itemName);
                w.writeEndElement();
                break;
            }
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    // Status follows the closed Objeto element, inside the result element.
    w.writeTextElement(s.envNs, "Status", QStringLiteral("true"));
    w.writeEndElement();
}

// Plain data and schedule are built once before timing; each iteration writes into a fresh buffer.
void BM_QtXmlWriterCargas10k(benchmark::State& state) {
    Loaded loaded;
    const Schedule& s = schedule();
    const std::vector<PlainCarga> cargas = plainCargas();
    qsizetype bytes = 0;
    for (auto _ : state) {
        QByteArray out;
        QXmlStreamWriter w(&out);
        writePlain(w, s, cargas);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_QtXmlWriterCargas10k)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- reading

QByteArray cargasResponse() {
    std::unique_ptr<RetornoOfArrayOfCargaIntegracaoVQbIXuKl2> answer(filledAnswer());
    const TypeRef type{Kind::Object, &RetornoOfArrayOfCargaIntegracaoVQbIXuKl2::info};
    TRemotable* value = answer.get();
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<BuscarCargaResponse xmlns=\"http://tempuri.org/\">" +
           serializeValue(type, &value, kSvc, "BuscarCargaResult") +
           "</BuscarCargaResponse></s:Body></s:Envelope>";
}

// Raises the reader's document limit to 2^30 bytes (1,073,741,824) for these large responses.
ReaderLimits largeDocument() {
    ReaderLimits l;
    l.maxDocument = qsizetype(1) << 30;
    return l;
}

void BM_SoapParseCargas10k(benchmark::State& state) {
    Loaded loaded;
    // The interface entry is copied, and the operation is looked up by name within it.
    const InterfaceEntry cargas = *InvRegistry::instance().find(&ICargas_info);
    const OperationInfo& op = *cargas.operation(QStringLiteral("BuscarCarga"));
    const QByteArray xml = cargasResponse();
    for (auto _ : state) {
        TRemotable* result = nullptr;
        // readResponse stores the new answer in result; this loop deletes it.
        readResponse(xml, cargas, op, &result, nullptr, largeDocument());
        auto* r = static_cast<RetornoOfArrayOfCargaIntegracaoVQbIXuKl2*>(result);
        // A wrong count marks the run as failed instead of stopping the process.
        if (r->Objeto().size() != kCargas) state.SkipWithError("wrong count");
        state.PauseTiming(); // the answer's release is the caller's, later
        delete result;
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(xml.size());
}
BENCHMARK(BM_SoapParseCargas10k)->Unit(benchmark::kMillisecond);

// The same answer read by hand into plain records: every member by name,
// numbers, Booleans and literals converted, texts and decimals kept, the
// presence of objects noted.
void BM_QtXmlReaderCargas10k(benchmark::State& state) {
    QByteArray xml;
    {
        // The response and the cached schedule are both built while the services are loaded; the
        // guard ends before timing, so the timed loop reads only through the cached schedule.
        Loaded loaded;
        xml = cargasResponse();
        schedule();
    }
    const Schedule& s = schedule();
    for (auto _ : state) {
        std::vector<PlainCarga> cargas;
        QXmlStreamReader r(xml);
        while (!r.atEnd()) {
            // Scans forward to every CargaIntegracao start element at any depth, matching the
            // local name only.
            if (r.readNext() != QXmlStreamReader::StartElement) continue;
            if (r.name() != QLatin1String("CargaIntegracao")) continue;
            PlainCarga& p = cargas.emplace_back();
            p.texts.resize(size_t(s.counts[int(Shape::Text)]));
            p.numbers.resize(size_t(s.counts[int(Shape::Number)]));
            p.flags.resize(size_t(s.counts[int(Shape::Bool)]));
            p.lists.resize(size_t(s.counts[int(Shape::Texts)]));
            // Returns false at the load's end element, which ends its member loop.
            while (r.readNextStartElement()) {
                // Unknown names are skipped whole, keeping the reader aligned on the next sibling.
                const int index = s.byName.value(r.name().toString(), -1);
                if (index < 0) {
                    r.skipCurrentElement();
                    continue;
                }
                const Field& f = s.fields[size_t(index)];
                switch (f.shape) {
                case Shape::Text:
                case Shape::Decimal:
                    p.texts[size_t(f.slot)] = r.readElementText();
                    break;
                case Shape::Number:
                    // toLongLong yields 0 for text that is not a number.
                    p.numbers[size_t(f.slot)] = r.readElementText().toLongLong();
                    break;
                case Shape::Bool:
                    // Only the exact text "true" sets the flag.
                    p.flags[size_t(f.slot)] = r.readElementText() == QLatin1String("true");
                    break;
                case Shape::Enum:
                    // An unknown literal gives -1 from indexOf, stored as 255.
                    p.flags[size_t(f.slot)] = quint8(f.literals.indexOf(r.readElementText()));
                    break;
                case Shape::Object:
                    p.flags[size_t(f.slot)] = 1;
                    // Only presence is recorded; the object's content is skipped.
                    r.skipCurrentElement();
                    break;
                case Shape::Texts:
                case Shape::Numbers:
                case Shape::Objects: {
                    QStringList& items = p.lists[size_t(f.slot)];
                    // Reads each item's text, skipping any child elements of object items; the
                    // loop ends at the array's end element.
                    while (r.readNextStartElement())
                        items << r.readElementText(QXmlStreamReader::SkipChildElements);
                    break;
                }
                }
            }
        }
        if (cargas.size() != size_t(kCargas)) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(cargas.data());
        state.PauseTiming(); // as the answer above: released later
        // The records are released with timing paused.
        cargas = {};
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(xml.size());
}
BENCHMARK(BM_QtXmlReaderCargas10k)->Unit(benchmark::kMillisecond);

} // namespace
