// The description notation's checks: a reference that could mean two types
// stops the build naming both; a qualified one picks its namespace. And
// units that use another's types: each registers what it reaches, and
// either can go without taking the other's entries along.
#include "SoapTestSupport.h"
#include "platform/soap/Reader.h"
#include "platform/soap/Serializer.h"
#include "services/SoapFixtureShared.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelta::soap;
using namespace zelta::services;

namespace {

struct Generated {
    int exitCode = -1;
    QString errors;
    QString source; // the unit's generated .cpp, when it was written
};

Generated generate(const QString& description) {
    QTemporaryDir dir;
    QFile f(dir.filePath("Unidade.svc"));
    f.open(QIODevice::WriteOnly);
    f.write(description.toUtf8());
    f.close();
    QProcess gen;
    gen.start("/usr/bin/python3", {ZELTA_SOAPGEN, "--no-units", dir.path(), f.fileName()});
    Generated out;
    if (!gen.waitForFinished(30000)) return out;
    out.exitCode = gen.exitCode();
    out.errors = QString::fromUtf8(gen.readAllStandardError());
    QFile cpp(dir.filePath("services/Unidade.cpp"));
    if (cpp.open(QIODevice::ReadOnly)) out.source = QString::fromUtf8(cpp.readAll());
    return out;
}

const char* const kTwoProtocolos = R"(unit Unidade
namespace svc = "http://tempuri.org/"
namespace WebService.Carga = dc:Dominio.ObjetosDeValor.WebService.Carga
namespace Embarcador.Documentos = dc:Dominio.ObjetosDeValor.Embarcador.Documentos
defaults wcf
types-ns WebService.Carga
type Protocolos: protocoloIntegracaoCarga int
types-ns Embarcador.Documentos
type Protocolos: Protocolo long
interface I ns=svc encoding="utf-8" action="" style=document records=wcf guid={0}
)";

struct RefCase {
    const char* what;
    const char* lines;
    bool builds;
    const char* says; // in the error, or in the generated registration
};

TEST(Generator, ReferencesNameTheirNamespaceWhereANameHasTwo) {
    const RefCase cases[] = {
        {"unqualified and ambiguous", "op Buscar | protocolo Protocolos | (none)\n", false,
         "Protocolos is ambiguous: Protocolos@WebService.Carga"},
        {"qualified", "op Buscar | protocolo Protocolos@Embarcador.Documentos | (none)\n", true,
         "Embarcador.Documentos\\\"]\"), soap::Nillable"},
        {"unknown namespace", "op Buscar | protocolo Protocolos@Carga | (none)\n", false,
         "unknown namespace Carga"},
        {"in a member", "type Dono: P Protocolos\n", false, "Embarcador.Documentos"},
        {"unknown type", "op Buscar | protocolo Protocolo | (none)\n", false,
         "unknown type Protocolo"},
        {"nullable object", "op Buscar | protocolo Protocolos@WebService.Carga? | (none)\n", false,
         "only a value can be nullable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Generated g = generate(QString::fromUtf8(kTwoProtocolos) + c.lines);
        ASSERT_NE(g.exitCode, -1) << "the generator did not run";
        EXPECT_EQ(g.exitCode == 0, c.builds) << g.errors.toStdString();
        const QString& where = c.builds ? g.source : g.errors;
        EXPECT_TRUE(where.contains(QString::fromUtf8(c.says))) << where.toStdString();
    }
    // Both candidates are named, each with its line.
    const Generated g =
        generate(QString::fromUtf8(kTwoProtocolos) + "op Buscar | protocolo Protocolos | (none)\n");
    EXPECT_TRUE(g.errors.contains("Protocolos@Embarcador.Documentos")) << g.errors.toStdString();
    EXPECT_TRUE(g.errors.contains("Unidade.svc:7")) << g.errors.toStdString();
}

TEST(Generator, DefaultsHoldForTheTypesThatFollowThem) {
    const Generated g = generate(QString::fromUtf8(R"(unit Unidade
namespace svc = "urn:x"
types-ns svc
defaults wcf
type A: Texto text; Numero int
defaults wcf-required
type B: Texto text; Numero int
defaults optional
type C: Texto text
)"));
    ASSERT_EQ(g.exitCode, 0) << g.errors.toStdString();
    // A keeps the mode in force at its line, not the last one of the file.
    EXPECT_TRUE(g.source.contains(
        "{\"Texto\", {soap::Kind::String, nullptr}, soap::Optional | soap::Nillable, "
        "&fieldOf<A, &A::FTexto>"))
        << g.source.toStdString();
    EXPECT_TRUE(g.source.contains(
        "{\"Texto\", {soap::Kind::String, nullptr}, soap::Nillable, &fieldOf<B, &B::FTexto>"));
    EXPECT_TRUE(
        g.source.contains("{\"Numero\", {soap::Kind::Int, nullptr}, 0, &fieldOf<B, &B::FNumero>"));
}

class Shared : public ::testing::Test {
protected:
    void TearDown() override {
        SoapFixtureShared::unregisterUnit();
        SoapFixture::unregisterUnit();
    }
};

TEST_F(Shared, EachUnitRegistersWhatItReachesAndGoesAlone) {
    auto& rc = RemClassRegistry::instance();
    auto& inv = InvRegistry::instance();
    SoapFixture::registerUnit();
    SoapFixtureShared::registerUnit();
    // The shared unit's interfaces reach both Carga types, Dono, Pessoa and
    // the list of people: registered again under its own name.
    int sharedEntries = 0;
    for (const auto& e : rc.entries())
        if (e.unit && QLatin1String(e.unit->name) == QLatin1String("SoapFixtureShared"))
            ++sharedEntries;
    EXPECT_GE(sharedEntries, 8);
    // Both units describe the fixture's ICargas: two entries that agree.
    int cargas = 0;
    for (const auto& e : inv.entries())
        if (e.info == &SoapFixture::ICargas_info) ++cargas;
    EXPECT_EQ(cargas, 2);

    // The unit that declared the types goes; the other still describes them.
    SoapFixture::unregisterUnit();
    EXPECT_EQ(rc.namespaceOf(&SoapFixture::Dono::info),
              QString(kWcfDataContractNs) + "Dominio.ObjetosDeValor.WebService.Carga");
    EXPECT_EQ(rc.itemNameOf(&SoapFixture::Dono::info, "Equipe"), "Pessoa");
    const auto cargasEntry = inv.find(&SoapFixture::ICargas_info);
    ASSERT_TRUE(cargasEntry);
    EXPECT_EQ(QLatin1String(cargasEntry->unit->name), QLatin1String("SoapFixtureShared"));
    EXPECT_EQ(cargasEntry->operations.value("BuscarProtocolos").returnName,
              "BuscarProtocolosResult");
    // And reading through it works.
    const auto shared = *inv.find(&SoapFixtureShared::IShared_info);
    const QByteArray answer =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<ResumirResponse xmlns=\"http://tempuri.org/\"><ResumirResult xmlns:a=\"http://schemas."
        "datacontract.org/2004/07/Dominio.ObjetosDeValor.WebService.Carga\"><a:Equipe><a:Pessoa>"
        "<a:Nome>Bia</a:Nome></a:Pessoa></a:Equipe></ResumirResult></ResumirResponse></s:Body>"
        "</s:Envelope>";
    TRemotable* result = nullptr;
    readResponse(answer, shared, SoapFixtureShared::IShared_info.operations[0], &result, nullptr);
    std::unique_ptr<SoapFixture::Dono> dono(static_cast<SoapFixture::Dono*>(result));
    ASSERT_EQ(dono->Equipe().size(), 1);
    EXPECT_EQ(itemAt<SoapFixture::Pessoa>(dono->Equipe(), 0)->Nome(), "Bia");

    // Gone too: nothing of either is left.
    SoapFixtureShared::unregisterUnit();
    EXPECT_FALSE(rc.isRegistered(&SoapFixture::Dono::info));
    EXPECT_FALSE(inv.find(&SoapFixture::ICargas_info));
}

} // namespace
