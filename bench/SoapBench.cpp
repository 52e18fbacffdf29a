// The web-service layer against Qt's own XML stream classes writing and
// reading the same documents by hand.
#include "platform/soap/Reader.h"
#include "platform/soap/Serializer.h"
#include "services/ServiceUnits.h"
#include "services/WSIntegracaoRavex.h"
#include "services/WS_MDE.h"

#include <QFile>
#include <malloc.h>

#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>

using namespace zelta::soap;
using namespace zelta::services::WSIntegracaoRavex;

namespace {

// kItems is both the number of consignees written and the number of rows in the reservations
// answer read back.
constexpr int kItems = 1000;
const QString kNs = QStringLiteral("http://siviraweb.example/SiviraFullWebService");

// Registers the service contracts for as long as a benchmark runs and removes them when it
// returns, so InvRegistry look-ups inside the benchmark find them.
struct Loaded {
    Loaded() { zelta::services::servicesLoad(); }
    ~Loaded() { zelta::services::servicesUnload(); }
};

// ---------------------------------------------------------------- writing

// A schedule with 1,000 consignees, every member set.
programacao* filledSchedule() {
    // The caller owns the returned schedule; BM_SoapSerialize1000 holds it in a unique_ptr.
    auto* p = new programacao();
    p->setnrProgramacao("P-1");
    p->setcdProduto("SOJA");
    p->setvlPeso(new TXSDecimal("27500.5"));
    p->setcdTipoCarga("GRANEL");
    p->setnrCGCCPFLocalCarregamento("12345678000199");
    p->setdtPrevIniCarreg(TXSDateTime::fromXml("2026-12-15T08:00:00-03:00"));
    p->setdtPrevFimCarreg(TXSDateTime::fromXml("2026-12-15T18:00:00-03:00"));
    p->setdtConfirmacao(TXSDateTime::fromXml("2026-12-14T10:00:00-03:00"));
    ObjectArray items;
    for (int i = 0; i < kItems; ++i) {
        auto* d = new DestinatarioProgramacao();
        // Each consignee gets distinct values from i: for i = 7 the document is 10000000000007,
        // the city 4300007 and the value 1007.25; the "&" in the name must be escaped on output,
        // as the baseline's writer does too.
        d->setnrCGCCPFLocalDescarga(QString::number(10000000000000LL + i));
        d->setdsCliDestino(QStringLiteral("Cliente %1 & Filhos").arg(i));
        d->setcdCidDestino(QString::number(4300000 + i));
        d->setdtPrevChegada(TXSDateTime::fromXml("2026-12-16T09:30:00-03:00"));
        d->setcdProdutoDestinatario(QStringLiteral("SOJA"));
        d->setvlProdutoDestinatario(new TXSDecimal(QString::number(1000 + i) + ".25"));
        d->setnrControleProgramacao1(QString::number(i));
        d->setObservacao(QStringLiteral("Entregar pela manhã"));
        d->setflTrocaNota(QStringLiteral("N"));
        items.append(d);
    }
    p->setdestinatarios(items);
    return p;
}

void BM_SoapSerialize1000(benchmark::State& state) {
    Loaded loaded;
    // iface and op come from the registrations that loaded made; the schedule is built once,
    // outside the timed loop.
    const auto iface = *InvRegistry::instance().find(&SiviraFullWebServiceSoap_info);
    const OperationInfo& op = *iface.operation(QStringLiteral("sgrImportarProgramacao"));
    std::unique_ptr<programacao> p(filledSchedule());
    QString login = "usuario", senha = "segredo", cnpj = "12345678000199";
    int unidade = 3;
    TRemotable* prog = p.get();
    // args holds one pointer per request parameter: the three strings, the unit number and, for
    // the schedule, the address of a TRemotable pointer rather than of the schedule.
    void* args[] = {&login, &senha, &cnpj, &unidade, &prog};
    qsizetype bytes = 0;
    // Only the serialization is timed; the data pointer goes to DoNotOptimize so the result is not
    // discarded.
    for (auto _ : state) {
        const QByteArray xml = serializeRequest(iface, op, args);
        bytes = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    // Only the last round's size is reported; every round serializes the same arguments.
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SoapSerialize1000)->Unit(benchmark::kMillisecond);

// The same document from plain structures, written directly.
struct PlainConsignee {
    // The consignee's nine values in the order the baseline writes them, with the amount as a
    // double instead of a decimal object.
    QString doc, name, city;
    QDateTime arrival;
    QString product;
    double value;
    QString control, note, swap;
};

void BM_QtXmlWriterBaseline(benchmark::State& state) {
    std::vector<PlainConsignee> items;
    for (int i = 0; i < kItems; ++i)
        items.push_back({QString::number(10000000000000LL + i),
                         QStringLiteral("Cliente %1 & Filhos").arg(i), QString::number(4300000 + i),
                         QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::OffsetFromUTC, -3 * 3600),
                         QStringLiteral("SOJA"), 1000 + i + 0.25, QString::number(i),
                         QStringLiteral("Entregar pela manhã"), QStringLiteral("N")});
    // The three schedule times derive from start: the end is 36000 s (10 h) later and the
    // confirmation one day earlier, all at a fixed -3 h offset so ISODate prints the offset.
    const QDateTime start(QDate(2026, 12, 15), QTime(8, 0), Qt::OffsetFromUTC, -3 * 3600);
    const QString env = QString::fromLatin1(kSoapEnvNs);
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Each round writes into a new buffer, so growing it is part of the timed work.
        QByteArray out;
        QXmlStreamWriter w(&out);
        w.writeStartDocument();
        w.writeNamespace(env, "soap");
        w.writeNamespace(kNs, "ns1");
        w.writeStartElement(env, "Envelope");
        w.writeStartElement(env, "Body");
        w.writeStartElement(kNs, "sgrImportarProgramacao");
        w.writeTextElement(kNs, "Login", "usuario");
        w.writeTextElement(kNs, "Senha", "segredo");
        w.writeTextElement(kNs, "CNPJUnidade", "12345678000199");
        w.writeTextElement(kNs, "IdUnidade", QString::number(3));
        w.writeStartElement(kNs, "programacao");
        w.writeTextElement(kNs, "nrProgramacao", "P-1");
        w.writeTextElement(kNs, "cdProduto", "SOJA");
        // QString::number(27500.5) gives "27500.5"; consignee values use 'f' with two decimals, so
        // 1007.25 stays "1007.25".
        w.writeTextElement(kNs, "vlPeso", QString::number(27500.5));
        w.writeTextElement(kNs, "cdTipoCarga", "GRANEL");
        w.writeTextElement(kNs, "nrCGCCPFLocalCarregamento", "12345678000199");
        w.writeTextElement(kNs, "dtPrevIniCarreg", start.toString(Qt::ISODate));
        w.writeTextElement(kNs, "dtPrevFimCarreg", start.addSecs(36000).toString(Qt::ISODate));
        w.writeTextElement(kNs, "dtConfirmacao", start.addDays(-1).toString(Qt::ISODate));
        w.writeStartElement(kNs, "destinatarios");
        for (const auto& d : items) {
            w.writeStartElement(kNs, "DestinatarioProgramacao");
            w.writeTextElement(kNs, "nrCGCCPFLocalDescarga", d.doc);
            w.writeTextElement(kNs, "dsCliDestino", d.name);
            w.writeTextElement(kNs, "cdCidDestino", d.city);
            w.writeTextElement(kNs, "dtPrevChegada", d.arrival.toString(Qt::ISODate));
            w.writeTextElement(kNs, "cdProdutoDestinatario", d.product);
            w.writeTextElement(kNs, "vlProdutoDestinatario", QString::number(d.value, 'f', 2));
            w.writeTextElement(kNs, "nrControleProgramacao1", d.control);
            w.writeTextElement(kNs, "Observacao", d.note);
            w.writeTextElement(kNs, "flTrocaNota", d.swap);
            w.writeEndElement();
        }
        // writeEndDocument closes every element still open, so destinatarios, programacao, the
        // request element, Body and Envelope need no explicit end.
        w.writeEndDocument();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_QtXmlWriterBaseline)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- reading

// A reservations answer of 1,000 rows of 24 columns.
QByteArray reservationsAnswer() {
    // Each Table1 row holds the 17 named text columns valued like "CDMONIT-7" for row 7, then
    // seven more: four DT date columns and three text columns, 24 in all.
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    const QString env = QString::fromLatin1(kSoapEnvNs);
    w.writeNamespace(env, "soap");
    w.writeStartElement(env, "Envelope");
    w.writeStartElement(env, "Body");
    // Later elements in kNs then need no prefix.
    w.writeDefaultNamespace(kNs);
    w.writeStartElement(kNs, "sgrRetornaReservasClienteResponse");
    w.writeStartElement(kNs, "sgrRetornaReservasClienteResult");
    w.writeStartElement(kNs, "sgrRetornaReservasCliente");
    w.writeStartElement(kNs, "Table");
    const char* texts[] = {"CDMONIT",
                           "CDPROGRAMACAO",
                           "NRPLACA",
                           "CARRETA1",
                           "NRCPFMOT",
                           "DSMOT",
                           "FLSITUACAO",
                           "DSFLSITUACAO",
                           "CDCIDORIG",
                           "DSNOMECIDORIG",
                           "CDCIDDEST",
                           "DSNOMECIDDEST",
                           "NRCONTROLEPROGRAMACAO1",
                           "NRCONTROLEPROGRAMACAO2",
                           "NRCONTROLEPROGRAMACAO3",
                           "NRCONTROLEPROGRAMACAO4",
                           "NRCONTROLEPROGRAMACAO6"};
    for (int i = 0; i < kItems; ++i) {
        w.writeStartElement(kNs, "Table1");
        for (const char* t : texts)
            w.writeTextElement(kNs, QLatin1String(t), QStringLiteral("%1-%2").arg(t).arg(i));
        w.writeTextElement(kNs, "DTINCL", "2026-12-15T08:00:00-03:00");
        w.writeTextElement(kNs, "CARACTERISTICAVEICULO", "Carreta LS");
        w.writeTextElement(kNs, "DSNOMEDESTINATARIO", "Destinatário " + QString::number(i));
        w.writeTextElement(kNs, "DTPREVORIG", "2026-12-15T09:00:00-03:00");
        w.writeTextElement(kNs, "DTPREVCHEGADA", "2026-12-16T09:00:00-03:00");
        w.writeTextElement(kNs, "DTULTPOS", "2026-12-15T12:34:56-03:00");
        w.writeTextElement(kNs, "PROGRAMADORINCLUSAO", "operador");
        w.writeEndElement();
    }
    w.writeEndDocument();
    return out;
}

// The document is built once; each round reads it into a new result object and deletes it, so
// freeing is timed as well.
void BM_SoapParse1000(benchmark::State& state) {
    Loaded loaded;
    const auto iface = *InvRegistry::instance().find(&SiviraFullWebServiceSoap_info);
    const OperationInfo& op = *iface.operation(QStringLiteral("sgrRetornaReservasCliente"));
    const QByteArray xml = reservationsAnswer();
    for (auto _ : state) {
        TRemotable* result = nullptr;
        readResponse(xml, iface, op, &result, nullptr);
        benchmark::DoNotOptimize(result);
        delete result;
    }
    state.counters["bytes"] = double(xml.size());
}
BENCHMARK(BM_SoapParse1000)->Unit(benchmark::kMillisecond);

// The same answer read by hand into plain rows: text columns kept, dates
// parsed.
struct PlainRow {
    // Per row, the 20 non-date columns in document order and the four DT columns parsed.
    QList<QString> texts;
    QDateTime dates[4];
};

void BM_QtXmlReaderBaseline(benchmark::State& state) {
    const QByteArray xml = reservationsAnswer();
    for (auto _ : state) {
        std::vector<PlainRow> rows;
        QXmlStreamReader r(xml);
        PlainRow* row = nullptr;
        int date = 0;
        while (!r.atEnd()) {
            // Only start elements matter; readElementText reads on to the matching end, so leaf
            // elements are consumed whole.
            if (r.readNext() != QXmlStreamReader::StartElement) continue;
            const QStringView name = r.name();
            if (name == QLatin1String("Table1")) {
                // row is taken again after each emplace_back, since growing the vector can move
                // earlier rows; elements before the first Table1 are skipped while row is null.
                rows.emplace_back();
                row = &rows.back();
                date = 0;
            } else if (row && name.startsWith(QLatin1String("DT"))) {
                // The & 3 keeps the index within dates even if a row had more than four DT
                // columns; here each has exactly four.
                row->dates[date++ & 3] = QDateTime::fromString(r.readElementText(), Qt::ISODate);
            } else if (row) {
                row->texts.append(r.readElementText());
            }
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["bytes"] = double(xml.size());
}
BENCHMARK(BM_QtXmlReaderBaseline)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- a large answer

// The MD-e data provider's answer carrying a 30 MB base64 document.
QByteArray base64Answer(qsizetype* dataSize) {
    // 23,592,960 bytes, whose base64 is exactly 31,457,280 characters (30 MiB) with no padding.
    QByteArray data(30 * 1024 * 1024 / 4 * 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 9));
    *dataSize = data.size();
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><s:Body><n:AS_DataRequestResponse "
           "xmlns:n=\"urn:U_JWP-IJWP\"><return xsi:type=\"xsd:base64Binary\">" +
           data.toBase64() + "</return></n:AS_DataRequestResponse></s:Body></s:Envelope>";
}

// Resident memory now and at its peak since the last reset, in bytes.
qint64 statusKb(const char* key) {
    // Returns the first number after key as /proc prints it, which is in kB (measureBase64
    // multiplies by 1024), or 0 when the file cannot be read or has no such line.
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ')[0].toLongLong();
    return 0;
}
void resetPeak() {
    // Writing 5 to clear_refs resets the process's peak resident size, so VmHWM afterwards covers
    // only what follows.
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The parse's peak: the document plus what reading it held at most, over
// the document's size.
template <class Read> void measureBase64(benchmark::State& state, Read read) {
    // Large blocks straight from and back to the system, so the resident
    // size tells what is in use (the allocator would otherwise keep freed
    // blocks resident and hand them out again unseen).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    qsizetype dataSize = 0;
    // The answer is built once per benchmark, outside the rounds.
    const QByteArray xml = base64Answer(&dataSize);
    double peak = 0;
    for (auto _ : state) {
        // Freed memory is handed back before the resident size is taken, so a previous round's
        // leftovers do not count.
        malloc_trim(0);
        const qint64 before = statusKb("VmRSS:");
        resetPeak();
        const qsizetype got = read(xml);
        const qint64 high = statusKb("VmHWM:");
        if (got != dataSize) state.SkipWithError("wrong size");
        // The document is already resident before reading, so it is added back: if the peak rose
        // by 60 MiB over a document of about 30 MiB the ratio is about 3. The largest ratio of all
        // rounds is kept.
        peak = std::max(peak, double(xml.size() + (high - before) * 1024) / double(xml.size()));
    }
    state.counters["bytes"] = double(xml.size());
    state.counters["peak_over_document"] = peak;
}

void BM_SoapParseBase64_30MB(benchmark::State& state) {
    Loaded loaded;
    const auto iface = *InvRegistry::instance().find(&zelta::services::WS_MDE::IJWP_info);
    const OperationInfo& op = *iface.operation(QStringLiteral("AS_DataRequest"));
    // Reads the answer into a TVariant and returns the decoded byte count, which measureBase64
    // checks against the generated data's size.
    measureBase64(state, [&](const QByteArray& xml) {
        TVariant result;
        readResponse(xml, iface, op, &result, nullptr);
        return result.bytes().size();
    });
}
BENCHMARK(BM_SoapParseBase64_30MB)->Unit(benchmark::kMillisecond);

// The same answer read with QXmlStreamReader into a QByteArray.
void BM_QtXmlReaderBase64_30MB(benchmark::State& state) {
    // The payload passes through three buffers here: the element text as a QString, its Latin-1
    // copy and the decoded bytes, and the peak counts whatever of these is alive at once.
    measureBase64(state, [](const QByteArray& xml) {
        QXmlStreamReader r(xml);
        QByteArray data;
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement &&
                r.name() == QLatin1String("return"))
                data = QByteArray::fromBase64(r.readElementText().toLatin1());
        return data.size();
    });
}
BENCHMARK(BM_QtXmlReaderBase64_30MB)->Unit(benchmark::kMillisecond);

// What registering every contract costs the module's load (and removing
// them its unload).
void BM_RegisterServices(benchmark::State& state) {
    // Each round registers and removes the contracts once, timed in microseconds.
    for (auto _ : state) {
        zelta::services::servicesLoad();
        // The registrations wait for the first look-up: ask, so they run.
        benchmark::DoNotOptimize(zelta::soap::InvRegistry::instance().count());
        zelta::services::servicesUnload();
    }
}
BENCHMARK(BM_RegisterServices)->Unit(benchmark::kMicrosecond);

} // namespace
