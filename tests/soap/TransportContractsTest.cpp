// The transport-management contracts on the wire: every request of the four
// interfaces, filled completely and with nil wherever allowed, validates
// against schemas written from the contract tables; every answer reads back
// equal; and the cases where the tables say something unusual (required
// booking members, parameters that are nil or left out, enumerations
// sharing literals, values of any type, one name for two types).
#include "ContractFiller.h"
#include "SoapTestSupport.h"
#include "platform/soap/Reader.h"
#include "platform/soap/Serializer.h"
#include "services/ServiceUnits.h"
#include "services/WSCargas.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>

using namespace zelta::soap;
using namespace zelta::soap::test;
using namespace zelta::services::WSCargas;

namespace {

// The four interfaces that both wire tests walk, in this order.
const char* const kInterfaces[] = {"ICargas", "INFe", "ICTe", "IMDFe"};

// Prefixes kWcfDataContractNs to a dotted name. For example, dc("Dominio.Enumeradores") gives the
// namespace the tests look enumeration types up in.
QString dc(const char* dotted) {
    return QLatin1String(kWcfDataContractNs) + QLatin1String(dotted);
}

// Loads the service units around every test, so iface() finds the four interfaces.
class Transport : public ::testing::Test {
protected:
    void SetUp() override { zelta::services::servicesLoad(); }
    void TearDown() override { zelta::services::servicesUnload(); }

    // Returns a copy of the registry entry and throws instead of dereferencing a missing one.
    // GoogleTest reports the uncaught exception as a failure of the running test.
    static InterfaceEntry iface(const char* name) {
        const auto e = InvRegistry::instance().find(QString::fromLatin1(name));
        if (!e) throw std::runtime_error(std::string("not registered: ") + name);
        return *e;
    }
};

// Same check as the service test, but with two minutes allowed for the larger set of files.
// Standard error is read only on a non-zero exit.
QString validate(const QStringList& files) {
    QProcess lint;
    lint.start("xmllint",
               QStringList{"--noout", "--nonet", "--schema", ZELTA_SOAP_SCHEMAS "/Envelope.xsd"} +
                   files);
    if (!lint.waitForFinished(120000)) return "xmllint did not run (libxml2-utils installed?)";
    if (lint.exitCode() != 0) return QString::fromLocal8Bit(lint.readAllStandardError());
    return {};
}

// One element below the parent being read: its name, whether it is nil, its
// text when it holds no elements.
struct Child {
    QString name;
    // True only for xsi:nil="true"; the form "1" counts as not nil here.
    bool nil = false;
    // Only character data directly inside the child is gathered; text inside its own descendants
    // is left out.
    QString text;
};

// The children of the first element named `parent` (any namespace).
QList<Child> childrenOf(const QByteArray& xml, const QString& parent) {
    // depth stays -1 until the first element with the parent's local name, is 0 inside it and 1 on
    // its children. Deeper elements raise it further, and their text is skipped. For
    // <p><a>x<b>y</b>z</a></p>, child a gets the text "xz". If no element has the parent's name,
    // the list is empty.
    QList<Child> out;
    QXmlStreamReader r(xml);
    int depth = -1;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (depth < 0 && r.name() == parent) {
                depth = 0;
                continue;
            }
            if (depth >= 0 && ++depth == 1) {
                Child c;
                c.name = r.name().toString();
                c.nil = r.attributes().value(QLatin1String(kXsiNs), QLatin1String("nil")) ==
                        QLatin1String("true");
                out << c;
            }
        } else if (r.isCharacters() && depth == 1 && !out.isEmpty()) {
            out.last().text += r.text();
        } else if (r.isEndElement() && depth >= 0) {
            // Closing the parent itself ends the read, so later elements with the same name are
            // never looked at.
            if (depth-- == 0) break;
        }
    }
    return out;
}

// Returns the names in document order, for comparing against a QStringList.
QStringList namesOf(const QList<Child>& children) {
    QStringList out;
    for (const auto& c : children)
        out << c.name;
    return out;
}

// -------------------------------------------------------------- the wire

TEST_F(Transport, EveryRequestValidatesAgainstTheSchemasOfTheTables) {
    // Every operation of the four interfaces is written twice, without and with nil, into one
    // temporary directory. All the files are then checked in a single xmllint run.
    QTemporaryDir dir;
    QStringList files;
    QString cargaCompleta; // AdicionarCarga, every member set
    for (bool nil : {false, true}) {
        for (const char* name : kInterfaces) {
            const InterfaceEntry e = iface(name);
            for (int i = 0; i < e.info->operationCount; ++i) {
                const OperationInfo& op = e.info->operations[i];
                FilledArgs args(op, nil);
                const QByteArray xml = serializeRequest(e, op, args.addrs.data());
                const QString path =
                    dir.filePath(QStringLiteral("%1-%2-%3.xml").arg(name, op.name).arg(nil));
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(xml);
                files << path;
                // Only the file from the pass without nil is kept, so the load examined below has
                // every member set.
                if (!nil && qstrcmp(op.name, "AdicionarCarga") == 0) cargaCompleta = path;
            }
        }
    }
    const QString complaints = validate(files);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.toStdString();

    // The load's every member is there, in the order of the table.
    QFile carga(cargaCompleta);
    ASSERT_TRUE(carga.open(QIODevice::ReadOnly));
    const QByteArray xml = carga.readAll();
    // The parent is matched by local name, whatever prefix the serializer gave it.
    const QList<Child> members = childrenOf(xml, "cargaIntegracao");
    // The load has 269 members. Checking the first, index 144 and the last pins the table's order
    // at both ends and in the middle.
    ASSERT_EQ(members.size(), 269);
    EXPECT_EQ(members.first().name, "AcondicionamentoCarga");
    EXPECT_EQ(members[144].name, "NumeroPaletes");
    EXPECT_EQ(members.last().name, "ZonaTransporte");

    // The schemas do catch a load of the wrong shape: two members swapped,
    // a literal of another enumeration.
    QByteArray swapped = xml;
    // The swap goes through the placeholder "Adicional@>": Adicional1 becomes the placeholder,
    // Adicional2 becomes Adicional1, and the placeholder becomes Adicional2. Without the
    // placeholder, the second step would turn both into Adicional1. Each pattern ends in ">", so
    // both tags of an element change together.
    swapped.replace("Adicional1>", "Adicional@>")
        .replace("Adicional2>", "Adicional1>")
        .replace("Adicional@>", "Adicional2>");
    QByteArray literal = xml;
    literal.replace(">Outros</", ">Nenhum</"); // AcondicionamentoCarga has no Nenhum
    for (const QByteArray& bad : {swapped, literal}) {
        // Each change must have hit something; otherwise the file checked would be the valid load
        // itself.
        ASSERT_NE(bad, xml);
        QFile f(dir.filePath("bad.xml"));
        // Truncate makes the second bad document replace the first completely, instead of
        // overwriting only its start.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        EXPECT_FALSE(validate({f.fileName()}).isEmpty());
    }
}

// Each operation's result is filled, wrapped in a hand-built response that uses the interface
// namespace as the default, read back and compared. The test assumes every operation returns an
// object: there is no hasResult check, and read.object is used below.
TEST_F(Transport, EveryAnswerReadsBackEqual) {
    for (const char* name : kInterfaces) {
        const InterfaceEntry e = iface(name);
        for (int i = 0; i < e.info->operationCount; ++i) {
            const OperationInfo& op = e.info->operations[i];
            SCOPED_TRACE(std::string(name) + "." + op.name);
            Slot sent, read;
            sent.type = read.type = op.result;
            fillValue(sent.type, sent.addr(), 0);
            const auto rec = e.operations.value(QLatin1String(op.name));
            const auto ret = rec.params.value("return");
            // The result is always qualified with the interface namespace and named exactly as the
            // record says, with no fallback name.
            const QByteArray content = serializeValue(op.result, sent.addr(), e.ns, rec.returnName,
                                                      Nillable | ret.flags, ret.itemName);
            const QByteArray xml =
                "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                "<" +
                QByteArray(op.name) + "Response xmlns=\"" + e.ns.toUtf8() + "\">" + content + "</" +
                op.name + "Response></s:Body></s:Envelope>";
            try {
                // No parameter array is passed; only the result is read.
                readResponse(xml, e, op, read.addr(), nullptr);
            } catch (const zelta::Exception& ex) {
                ADD_FAILURE() << ex.message().toStdString() << "\n" << xml.toStdString();
                continue;
            }
            EXPECT_TRUE(equalValues(op.result, sent.addr(), read.addr())) << xml.data();
            EXPECT_EQ(read.object->classInfo(), op.result.cls());
        }
    }
}

// ------------------------------------------------------ what the tables say

TEST_F(Transport, ABookingIsWrittenWholeWithNilForWhatIsNotSet) {
    // A Booking2 with nothing set writes all eight members: ModeOfTransport and TypeOfTransport as
    // 0, and every other member as nil.
    const QString ns = dc("Dominio.ObjetosDeValor.WebService.Carga");
    const QStringList all{"ProtocolReferenceIntegration",
                          "ClientReference",
                          "Reference",
                          "ModeOfTransport",
                          "TypeOfTransport",
                          "Status",
                          "Portage",
                          "Container"};
    Booking2 fresh;
    QList<Child> c = childrenOf(serializeObject(&fresh, ns, "booking"), "booking");
    EXPECT_EQ(namesOf(c), all);
    for (const Child& m : c) {
        // Of the eight names, exactly ModeOfTransport and TypeOfTransport end in Transport. They
        // must carry 0, and the rest must be nil.
        const bool value = m.name.endsWith("Transport");
        EXPECT_EQ(m.nil, !value) << m.name.toStdString();
        if (value) {
            EXPECT_EQ(m.text, "0");
        }
    }

    // An empty text is a text, not nil; a set object is written.
    Booking2 set;
    // Reference is set to an empty but non-null text.
    set.setReference(QStringLiteral(""));
    set.setStatus(new BookingStatus2());
    c = childrenOf(serializeObject(&set, ns, "booking"), "booking");
    EXPECT_EQ(namesOf(c), all);
    // c[2] is Reference and c[5] is Status, both now written with content. c[6], Portage, stays
    // nil because nothing set it.
    EXPECT_FALSE(c[2].nil);
    EXPECT_FALSE(c[5].nil);
    EXPECT_TRUE(c[6].nil);
}

// Unlike a booking, a Protocolos3 with nothing set writes no children at all.
TEST_F(Transport, AProtocolWritesOnlyWhatWasSet) {
    const QString ns = dc("Dominio.ObjetosDeValor.WebService.Carga");
    Protocolos3 p;
    EXPECT_TRUE(childrenOf(serializeObject(&p, ns, "protocolo"), "protocolo").isEmpty());
    p.setprotocoloIntegracaoCarga(0); // a default value set is still sent
    const QList<Child> c = childrenOf(serializeObject(&p, ns, "protocolo"), "protocolo");
    ASSERT_EQ(namesOf(c), QStringList{"protocoloIntegracaoCarga"});
    EXPECT_EQ(c[0].text, "0");
}

// What a parameter left empty becomes: nil where the table lets it be nil,
// left out where it is a required value, and an empty wrapper for the
// operations that take nothing.
TEST_F(Transport, EmptyParametersAreNilOrLeftOutAsTheTableSays) {
    // Each case names one parameter to empty, and says whether the table lets it go as nil (true)
    // or drops it (false).
    struct Case {
        const char* iface;
        const char* op;
        const char* param;
        bool nil; // false: left out
    } cases[] = {
        {"ICargas", "AtualizarFaixaTemperatura", "faixaInicial", true},
        {"ICargas", "CriarFaixaTemperatura", "faixaInicial", false},
        {"INFe", "EnviarImagemCanhoto", "dataEntregaNotaCliente", true},
        {"IMDFe", "AtualizarSituacaoMDFeAquaviario", "dataEvento", false},
        {"ICargas", "BuscarCargasPorTransportadorV2", "naoRetornarCargasComplementares", true},
        {"ICargas", "AlterarQuantidadeContainerBooking", "numeroBooking", true},
        {"ICargas", "GerarCarregamento", "carregamento", true},
        {"ICTe", "IntegrarCTesAnteriores", "protocolo", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.op) + "." + k.param);
        const InterfaceEntry e = iface(k.iface);
        const OperationInfo& op = *e.operation(QLatin1String(k.op));
        // Every parameter is filled, so only the chosen one is empty in the request.
        FilledArgs args(op);
        int index = -1;
        // If several parameters share the name, the last one wins. ASSERT_GE stops the case when
        // the operation has no such parameter.
        for (int i = 0; i < op.paramCount; ++i)
            if (qstrcmp(op.params[i].name, k.param) == 0) index = i;
        ASSERT_GE(index, 0);
        Slot& s = *args.values[size_t(index)];
        // Clearing all three places a slot can hold its value (object, text and ob) leaves the
        // parameter empty whatever its kind.
        replaceOwned(s.object, static_cast<TRemotable*>(nullptr));
        s.text = QString();
        s.ob.reset();
        const QList<Child> c = childrenOf(serializeRequest(e, op, args.addrs.data()), k.op);
        // A nil parameter keeps its element, while a dropped one removes it. With three parameters
        // and one dropped, two children remain.
        EXPECT_EQ(c.size(), op.paramCount - (k.nil ? 0 : 1));
        const auto it =
            std::find_if(c.cbegin(), c.cend(), [&](const Child& x) { return x.name == k.param; });
        EXPECT_EQ(it != c.cend(), k.nil);
        if (it != c.cend()) {
            EXPECT_TRUE(it->nil);
        }
    }
    // These operations take no parameters, so each request is written with a null argument array.
    for (const char* name :
         {"BuscarCargasPorTransportador", "BuscarCargasAgrupadasAguardandoIntegracao",
          "BuscarCargasCanceladasPorTransportador", "BuscarCargaPedidoDestinado"}) {
        const InterfaceEntry e = iface("ICargas");
        const QByteArray xml = serializeRequest(e, *e.operation(QLatin1String(name)), nullptr);
        // Body is matched by local name, so the envelope's s:Body is found. It must hold only the
        // operation's wrapper, and that wrapper must be empty.
        const QList<Child> body = childrenOf(xml, "Body");
        ASSERT_EQ(namesOf(body), QStringList{name});
        EXPECT_TRUE(childrenOf(xml, name).isEmpty()) << xml.data();
    }
}

// Literals repeat across enumerations; each member reads its own.
TEST_F(Transport, ALiteralIsReadInItsMembersEnumeration) {
    // An ordinal of -1 marks a literal that the member's enumeration must refuse.
    struct Case {
        const char* member;
        const char* literal;
        int ordinal; // -1: refused
    } cases[] = {
        {"TipoCTE", "Normal", 1},
        {"TipoServico", "Normal", 0},
        {"TipoCTE", "Todos", 0},
        {"IndicadorGlobalizado", "Todos", 2},
        {"TipoTomador", "Outros", 6},
        {"TipoPagamento", "Outros", 2},
        {"TipoCTE", "Redespacho", -1},
        {"IndicadorGlobalizado", "1", -1},
        {"SituacaoCTeSefaz", "Cancelada", 1},
    };
    const QByteArray ns = dc("Dominio.ObjetosDeValor.Embarcador.CTe").toUtf8();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.member) + "=" + k.literal);
        // Builds a CTe element with one member holding the literal. The same literal gives
        // different ordinals in different members, such as Normal as 1 in TipoCTE and 0 in
        // TipoServico.
        const QByteArray xml = "<c:CTe xmlns:c=\"" + ns + "\"><c:" + k.member + ">" + k.literal +
                               "</c:" + k.member + "></c:CTe>";
        if (k.ordinal < 0) {
            // delete frees the object if readObject returns one instead of throwing.
            EXPECT_THROW(delete readObject(xml, CTe3::info), SoapError);
            continue;
        }
        std::unique_ptr<TRemotable> o(readObject(xml, CTe3::info));
        const MemberInfo* m = nullptr;
        // The member is found by name in the class table, so its storage can be reached.
        for (int i = 0; i < CTe3::info.memberCount; ++i)
            if (qstrcmp(CTe3::info.members[i].name, k.member) == 0) m = &CTe3::info.members[i];
        ASSERT_NE(m, nullptr);
        // The member must not be nullable, so its field is a plain int ordinal; the cast below
        // depends on this.
        ASSERT_FALSE(m->type.nullable);
        const int got = *static_cast<int*>(m->field(o.get()));
        EXPECT_EQ(got, k.ordinal);
    }
}

TEST_F(Transport, UnidadeMedidaIsBothAnEnumerationAndAComplexType) {
    // The same local name resolves by namespace: an enumeration under Dominio.Enumeradores, a
    // class under the CTe namespace, and neither kind under the other namespace.
    const auto& reg = RemClassRegistry::instance();
    const QString enums = dc("Dominio.Enumeradores");
    const QString cte = dc("Dominio.ObjetosDeValor.Embarcador.CTe");
    EXPECT_EQ(reg.findInfo(Kind::Enum, enums, "UnidadeMedida"), &UnidadeMedida3_info);
    // The complex type, or its element class.
    const ClassInfo* found = reg.findClass(cte, "UnidadeMedida", &UnidadeMedida2::info);
    ASSERT_NE(found, nullptr);
    // Only the class itself, or a class whose direct base it is, passes.
    EXPECT_TRUE(found == &UnidadeMedida2::info || found->base == &UnidadeMedida2::info);
    EXPECT_EQ(reg.findInfo(Kind::Enum, cte, "UnidadeMedida"), nullptr);
    EXPECT_EQ(reg.findClass(enums, "UnidadeMedida"), nullptr);

    // The value starts at -1, outside the enumeration, so a read that writes nothing fails the
    // check.
    int unidade = -1;
    readValue("<u xmlns=\"" + enums.toUtf8() + "\">M3_ST</u>",
              TypeRef{Kind::Enum, &UnidadeMedida3_info}, &unidade);
    EXPECT_EQ(static_cast<UnidadeMedida3>(unidade), UnidadeMedida3::M3_ST);
}

// A route's two values of any type: written with their type, nil when
// empty, read back with the route's other members kept in their place.
TEST_F(Transport, FreteRotaCarriesValuesOfAnyType) {
    const QString ns = dc("Dominio.ObjetosDeValor.Embarcador.Frete");
    FreteRota2 rota;
    rota.setrotaSemFrete(TVariant(true));
    // An empty TVariant is the nil case.
    rota.settabelas(TVariant());
    const QByteArray xml = serializeObject(&rota, ns, "FreteRota");
    const QList<Child> c = childrenOf(xml, "FreteRota");
    ASSERT_EQ(namesOf(c), (QStringList{"rotaSemFrete", "tabelas"}));
    EXPECT_FALSE(c[0].nil);
    EXPECT_EQ(c[0].text, "true");
    EXPECT_TRUE(c[1].nil);
    // The boolean carries an xsi:type whose value ends in a prefixed boolean, so a reader can
    // learn its type.
    EXPECT_TRUE(has(xml, ":boolean\"")) << xml.data();

    // CodigoTabela and Valor are not members of FreteRota2. rotaSemFrete arrives as a string, and
    // tabelas arrives as an anyType array holding an int and a nil item.
    const QByteArray answer =
        "<f:FreteRota xmlns:f=\"" + ns.toUtf8() +
        "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:d=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:a=\"http://schemas.microsoft.com/2003/10/Serialization/Arrays\">"
        "<f:CodigoTabela>7</f:CodigoTabela>"
        "<f:rotaSemFrete i:type=\"d:string\">sem frete</f:rotaSemFrete>"
        "<f:tabelas i:type=\"a:ArrayOfanyType\"><a:anyType i:type=\"d:int\">12</a:anyType>"
        "<a:anyType i:nil=\"true\"/></f:tabelas>"
        "<f:Valor>10.5</f:Valor></f:FreteRota>";
    std::unique_ptr<TRemotable> o(readObject(answer, FreteRota2::info));
    auto* r = static_cast<FreteRota2*>(o.get());
    EXPECT_EQ(r->rotaSemFrete().text(), "sem frete");
    ASSERT_EQ(r->tabelas().items().size(), 2);
    EXPECT_EQ(r->tabelas().items()[0].toInteger(), 12);
    // The nil item inside the array reads as a null item, so the list keeps its length of two.
    EXPECT_EQ(r->tabelas().items()[1].type(), TVariant::Type::Null);
    // Both foreign elements are kept. Writing the route again puts them back before and after the
    // known members.
    EXPECT_EQ(r->openContent().size(), 2);
    EXPECT_EQ(namesOf(childrenOf(serializeObject(r, ns, "FreteRota"), "FreteRota")),
              (QStringList{"CodigoTabela", "rotaSemFrete", "tabelas", "Valor"}));
}

} // namespace
