// Registration of the module's contracts at load, their removal at unload,
// and the boleto field maps' lifecycle.
#include "platform/core/Exception.h"
#include "platform/soap/Registry.h"
#include "services/InvoiceCareServices1.h"
#include "services/ServiceUnits.h"
#include "services/SoapFixture.h"
#include "services/SoapFixtureShared.h"
#include "services/UDeDadosParaJSON.h"
#include "services/U_AverbacaoSeguroATM.h"
#include "services/WSIntegracaoRavex.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

using namespace zelta;
using namespace zelta::soap;
using namespace zelta::services;

namespace {

// Fixture for tests that need the module's contracts registered: each test starts with
// servicesLoad and ends with servicesUnload, so the registries go back to their earlier counts
// between tests.
class Loaded : public ::testing::Test {
protected:
    void SetUp() override { servicesLoad(); }
    void TearDown() override { servicesUnload(); }
};

// One expected interface: its encoding and style, its operation count, and the SOAP action of one
// named operation. Rows that give only six values leave records false, so they expect an empty
// operations list.
struct InterfaceCase {
    const char* name;
    const char* encoding;
    bool document;
    // Compared with info->operationCount, which is filled even for interfaces that register no
    // operation records.
    int operations;
    const char* action; // for the operation given
    const char* operation;
    bool records = false; // operation and parameter records registered
};

TEST_F(Loaded, InterfacesAreRegisteredInLoadOrderWithTheirSettings) {
    // The risk-monitoring contract twice: each of its two units registers it.
    const QList<QString> order{"ICargas",
                               "ISMP",
                               "ISMP",
                               "WSTransacional",
                               "IJWP",
                               "IJWPCep",
                               "INFe",
                               "ICTe",
                               "IMDFe",
                               "SiviraFullWebServiceSoap",
                               "SiviraFullWebServiceHttpGet",
                               "SiviraFullWebServiceHttpPost",
                               "LeitorCarnesWS",
                               "InvoiceCareServicesSoap",
                               "VisiLog_Rotas_PRO_WSSoap",
                               "ATMWebSvrPortType"};
    // The list has sixteen entries, the same number the load test expects, and the comparison
    // checks both membership and order.
    EXPECT_EQ(InvRegistry::instance().interfaceNames(), order);
    // One row per distinct name. ISMP appears once here because find returns a single entry for
    // it.
    const InterfaceCase cases[] = {
        {"ISMP", "utf-8", true, 12, "http://tempuri.org/ISMP/InsereSMP", "InsereSMP", true},
        {"WSTransacional", "", true, 1, "", "execute", true},
        {"IJWP", "utf-8", false, 9, "urn:U_JWP-IJWP#AS_GetRecords", "AS_GetRecords"},
        {"IJWPCep", "utf-8", false, 9, "urn:U_JWP-IJWPCep#ConsultaCep", "ConsultaCep"},
        {"SiviraFullWebServiceSoap", "utf-8", true, 27,
         "http://siviraweb.example/SiviraFullWebService/Autenticar", "Autenticar"},
        {"SiviraFullWebServiceHttpGet", "utf-8", false, 11, "", "Autenticar"},
        {"SiviraFullWebServiceHttpPost", "utf-8", false, 11, "", "GravarLog"},
        {"LeitorCarnesWS", "UTF-8", true, 1, "", "xml"},
        {"InvoiceCareServicesSoap", "utf-8", true, 2, "http://tempuri.org/ObterDadosNFe",
         "ObterDadosNFe"},
        {"VisiLog_Rotas_PRO_WSSoap", "utf-8", true, 3, "http://tempuri.org/getRotasPer",
         "getRotasPer"},
        {"ATMWebSvrPortType", "ISO-8859-1", false, 7, "urn:ATMWebSvr#averbaATM", "averbaATM"},
        {"ICargas", "utf-8", true, 101, "http://tempuri.org/ICargas/AgruparCargas", "AgruparCargas",
         true},
        {"INFe", "utf-8", true, 34, "http://tempuri.org/INFe/EnviarArquivoXMLNFe",
         "EnviarArquivoXMLNFe", true},
        {"ICTe", "utf-8", true, 42, "http://tempuri.org/ICTe/BuscarCTes", "BuscarCTes", true},
        {"IMDFe", "utf-8", true, 11, "http://tempuri.org/IMDFe/ConsultaStatusMDFePorChaveCTe",
         "ConsultaStatusMDFePorChaveCTe", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = InvRegistry::instance().find(QString::fromLatin1(c.name));
        // ASSERT ends this iteration when the name is absent, so the checks below never
        // dereference an empty result.
        ASSERT_TRUE(e);
        // An empty expected encoding, as for WSTransacional, means the interface declares none. An
        // empty action means the operation has no SOAP action.
        EXPECT_EQ(e->encoding, QLatin1String(c.encoding));
        EXPECT_EQ(e->isDocument(), c.document);
        EXPECT_EQ(e->info->operationCount, c.operations);
        // Interfaces without records are looked up here too, so operation must answer from the
        // interface info and not only from the operations list.
        ASSERT_NE(e->operation(QLatin1String(c.operation)), nullptr);
        EXPECT_EQ(e->actionFor(QLatin1String(c.operation)), QLatin1String(c.action));
        // The other services register no operation or parameter records.
        EXPECT_EQ(!e->operations.isEmpty(), c.records);
    }
}

TEST_F(Loaded, OperationsKeepTheirDeclaredSignatures) {
    const auto atm = InvRegistry::instance().find(QStringLiteral("ATMWebSvrPortType"));
    const OperationInfo* op = atm->operation(QStringLiteral("averbaATM"));
    // The ASSERT guards the params[48] read below: with fewer than 49 parameters that read would
    // index past the table.
    ASSERT_EQ(op->paramCount, 49);
    EXPECT_STREQ(op->params[0].name, "usuario");
    EXPECT_STREQ(op->params[48].name, "TipoDeViagem");
    // GravarLog has no result in all three bindings.
    for (const char* name : {"SiviraFullWebServiceSoap", "SiviraFullWebServiceHttpGet",
                             "SiviraFullWebServiceHttpPost"}) {
        const auto e = InvRegistry::instance().find(QString::fromLatin1(name));
        EXPECT_FALSE(e->operation(QStringLiteral("GravarLog"))->hasResult) << name;
    }
    // The HTTP bindings answer with the element classes; the SOAP binding
    // with the type classes.
    using namespace WSIntegracaoRavex;
    // find also takes the address of an interface info and returns the same entry as a lookup by
    // name.
    const auto soapB = InvRegistry::instance().find(&SiviraFullWebServiceSoap_info);
    const auto getB = InvRegistry::instance().find(&SiviraFullWebServiceHttpGet_info);
    EXPECT_EQ(soapB->operation("Autenticar")->result.cls(), &Retorno2::info);
    EXPECT_EQ(getB->operation("Autenticar")->result.cls(), &Retorno::info);
    EXPECT_EQ(getB->operation("RetornarStatusVeiculo")->result.cls(), &StatusVeiculo::info);
    // Retorno derives from Retorno2, so the HTTP result is a subclass of the SOAP one, while both
    // carry the XML name "Retorno".
    EXPECT_EQ(Retorno::info.base, &Retorno2::info);
    // The two bindings' RetornarAnomalias results point at different type records.
    EXPECT_NE(getB->operation("RetornarAnomalias")->result.info,
              soapB->operation("RetornarAnomalias")->result.info);
    // Every parameter of the HTTP bindings is text.
    const OperationInfo* cancel = getB->operation("CancelarViagem");
    for (int i = 0; i < cancel->paramCount; ++i)
        EXPECT_EQ(cancel->params[i].type.kind, Kind::String);
}

TEST_F(Loaded, TypesShareXmlNamesWhereTheSchemaDeclaresThemTwice) {
    using namespace WSIntegracaoRavex;
    auto& rc = RemClassRegistry::instance();
    const QString ns = QStringLiteral("http://siviraweb.example/SiviraFullWebService");
    EXPECT_EQ(rc.namespaceOf(&Retorno2::info), ns);
    EXPECT_EQ(rc.xmlNameOf(&Retorno2::info), "Retorno");
    EXPECT_EQ(rc.xmlNameOf(&Retorno::info), "Retorno");
    EXPECT_EQ(rc.xmlNameOf(&ReturnDataset2::info), "ReturnDataset");
    EXPECT_EQ(rc.xmlNameOf(&ArrayOfAnomalia2_info), "ArrayOfAnomalia");
    // Retorno2 and Retorno share the XML name "Retorno" in one namespace. With no third argument
    // findClass answers Retorno2; passing Retorno's info selects Retorno among the classes that
    // share the name.
    EXPECT_EQ(rc.findClass(ns, "Retorno", &Retorno::info), &Retorno::info);
    EXPECT_EQ(rc.findClass(ns, "Retorno"), &Retorno2::info);
    // The small services' named text results.
    EXPECT_EQ(rc.xmlNameOf(&InvoiceCareServices1::ObterDadosNFeResult_info), "ObterDadosNFeResult");
}

TEST(Registration, RunsOncePerLoadAndLeavesNothingAtUnload) {
    // Counts are taken as differences, so the test holds whatever other tests left registered.
    const int interfacesBefore = InvRegistry::instance().count();
    const int typesBefore = RemClassRegistry::instance().count();
    servicesLoad();
    const int interfaces = InvRegistry::instance().count();
    const int types = RemClassRegistry::instance().count();
    // 16 is the length of the load-order list checked in the fixture test above.
    EXPECT_EQ(interfaces - interfacesBefore, 16);
    servicesLoad(); // a second start-up call registers nothing more
    // Registering and then unregistering a unit that the load already registered must leave both
    // counts as the load left them.
    WSIntegracaoRavex::registerUnit();
    WSIntegracaoRavex::unregisterUnit();
    EXPECT_EQ(InvRegistry::instance().count(), interfaces);
    EXPECT_EQ(RemClassRegistry::instance().count(), types);
    servicesUnload();
    EXPECT_EQ(InvRegistry::instance().count(), interfacesBefore);
    EXPECT_EQ(RemClassRegistry::instance().count(), typesBefore);
    servicesUnload(); // harmless twice
    // A load after a full unload registers the same number of types again, so unload leaves
    // nothing behind that blocks registering again.
    servicesLoad();
    EXPECT_EQ(RemClassRegistry::instance().count(), types);
    servicesUnload();
}

// The units a registry's entries came from, in the registry's order, each
// named once per run of entries.
QList<QString> unitRuns() {
    // Entries from units A, A, B, A give A, B, A: only a change of unit starts a new run.
    QList<QString> runs;
    for (const auto& e : RemClassRegistry::instance().entries()) {
        const QString unit = QLatin1String(e.unit->name);
        if (runs.isEmpty() || runs.last() != unit) runs.append(unit);
    }
    return runs;
}

TEST(DeferredRegistration, RunsAtTheFirstLookupBeforeAnyLaterRegistration) {
    // Needs registries that are empty at the start, so the order of units checked below comes only
    // from this test.
    ASSERT_EQ(RemClassRegistry::instance().count(), 0);
    std::atomic<int> runs = 0;
    // deferRegistrations stores the function and returns an id that can cancel it. The function
    // runs at the first registry look-up, not here.
    const auto id = deferRegistrations([&runs] {
        ++runs;
        SoapFixture::registerUnit();
    });
    EXPECT_EQ(runs, 0) << "handed over, not run";
    // A unit registered directly afterwards comes after the deferred one.
    SoapFixtureShared::registerUnit();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(unitRuns(), (QList<QString>{"SoapFixture", "SoapFixtureShared"}));
    EXPECT_GT(InvRegistry::instance().count(), 0);
    EXPECT_EQ(runs, 1) << "run once, whatever asks afterwards";
    // Once the function has run, its id cancels nothing. The units it registered are removed by
    // their own unregisterUnit calls below.
    EXPECT_FALSE(cancelDeferredRegistrations(id)) << "already ran: its unit must unregister";
    SoapFixtureShared::unregisterUnit();
    SoapFixture::unregisterUnit();
    EXPECT_EQ(RemClassRegistry::instance().count(), 0);
}

TEST(DeferredRegistration, CancelledBeforeAnyLookupNeverRuns) {
    bool ran = false;
    // Two deferred functions are queued; cancelling the first must not drop the second.
    const auto first = deferRegistrations([&ran] { ran = true; });
    const auto second = deferRegistrations([] { SoapFixture::registerUnit(); });
    EXPECT_TRUE(cancelDeferredRegistrations(first));
    EXPECT_FALSE(cancelDeferredRegistrations(first)) << "gone after the first cancel";
    // This count() is the first look-up here, so it runs the remaining deferred function, which
    // registers SoapFixture.
    EXPECT_GT(RemClassRegistry::instance().count(), 0) << "the other one still runs";
    EXPECT_FALSE(ran);
    // second already ran during the count above, so cancelling it fails.
    EXPECT_FALSE(cancelDeferredRegistrations(second));
    SoapFixture::unregisterUnit();
    EXPECT_EQ(RemClassRegistry::instance().count(), 0);
}

TEST(DeferredRegistration, ARegistryAskedWhileTheyRunAnswersWhenAllHaveRun) {
    std::atomic<bool> started = false;
    // The deferred function registers one unit, signals, sleeps 50 ms, then registers a second.
    // This leaves a window in which the registry holds only the first unit's entries.
    const auto id = deferRegistrations([&started] {
        SoapFixture::registerUnit();
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SoapFixtureShared::registerUnit();
    });
    int seenByOther = -1;
    // This thread's look-up runs the deferred function and stays inside it through the sleep.
    std::thread first([] { (void)InvRegistry::instance().count(); });
    // Spin until the deferred function sits between its two registrations, so the other look-up
    // starts inside the window.
    while (!started)
        std::this_thread::yield();
    // This look-up must wait until the deferred function has finished. Read at once, it would see
    // only SoapFixture's entries, and the comparison below would fail.
    std::thread other([&seenByOther] { seenByOther = RemClassRegistry::instance().count(); });
    first.join();
    other.join();
    EXPECT_EQ(seenByOther, RemClassRegistry::instance().count()) << "answered half-filled";
    EXPECT_FALSE(cancelDeferredRegistrations(id));
    SoapFixtureShared::unregisterUnit();
    SoapFixture::unregisterUnit();
}

// The registries belong to the platform, which outlives the module. A host
// that unloads the module and loads it again must find no entry pointing
// into the unloaded code.
bool serviceLibraryLoaded() {
    // With RTLD_NOLOAD, dlopen loads nothing: it returns a handle only if the library is already
    // mapped, and that handle adds a reference.
    void* library = dlopen(ZELTA_BIN_DIR "/libzelta_layout_services.so", RTLD_NOW | RTLD_NOLOAD);
    if (library) dlclose(library); // the look-up's own reference
    return library != nullptr;
}

TEST(Registration, ModuleReloadLeavesNoEntryIntoUnloadedCode) {
    // Precondition: nothing in this process has registered the contracts yet, so every entry seen
    // below comes from the module loaded here.
    ASSERT_EQ(InvRegistry::instance().find(QStringLiteral("ATMWebSvrPortType")), std::nullopt);
    // Two rounds show that loading again after a full unload registers everything and releases it
    // once more.
    for (int round = 0; round < 2; ++round) {
        // RTLD_LOCAL keeps the module's symbols out of the global namespace, so its dlclose can
        // unmap it.
        void* module = dlopen(ZELTA_BIN_DIR "/libzelta_layout.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        // The contracts' library comes with the first look-up, not with the module.
        EXPECT_FALSE(serviceLibraryLoaded());
        // This first look-up runs the module's deferred registration, which is what loads the
        // contracts' library.
        const auto atm = InvRegistry::instance().find(QStringLiteral("ATMWebSvrPortType"));
        ASSERT_TRUE(atm);
        EXPECT_EQ(atm->info->operationCount, 7); // read through the module's own tables
        EXPECT_EQ(InvRegistry::instance().count(), 16);
        EXPECT_GT(RemClassRegistry::instance().count(), 40);
        EXPECT_TRUE(serviceLibraryLoaded());
        dlclose(module);
        // NOLOAD answering null proves the module was really unmapped, so the zero counts below
        // mean its unload removed every entry.
        ASSERT_EQ(dlopen(ZELTA_BIN_DIR "/libzelta_layout.so", RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the module stayed loaded";
        EXPECT_FALSE(serviceLibraryLoaded()) << "the contracts' library stayed loaded";
        EXPECT_EQ(InvRegistry::instance().count(), 0);
        EXPECT_EQ(RemClassRegistry::instance().count(), 0);
    }
    // A module unloaded before anyone asked leaves no registration waiting
    // to run code that is gone: the next look-up finds nothing to run.
    void* module = dlopen(ZELTA_BIN_DIR "/libzelta_layout.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    dlclose(module);
    ASSERT_EQ(dlopen(ZELTA_BIN_DIR "/libzelta_layout.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
    // The deferred registration was dropped together with the module; running it now would call
    // into unmapped code.
    EXPECT_EQ(InvRegistry::instance().count(), 0);
    EXPECT_EQ(InvRegistry::instance().find(QStringLiteral("ATMWebSvrPortType")), std::nullopt);
    EXPECT_FALSE(serviceLibraryLoaded());
}

// A module installed without its contracts' library loads and shows its
// screens; the first look-up of a contract says what is missing.
TEST(Registration, AMissingContractLibraryIsToldAtTheFirstLookup) {
    // The temporary directory holds only a copy of the module, with no contracts' library beside
    // it.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("libzelta_layout.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELTA_BIN_DIR "/libzelta_layout.so"), copy));
    // encodeName converts the path to the file system's 8-bit form that dlopen expects.
    void* module = dlopen(QFile::encodeName(copy).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    try {
        (void)InvRegistry::instance().count();
        ADD_FAILURE() << "a look-up without the contracts answered";
    } catch (const Exception& e) {
        // The message must name the path where the library was looked for, inside the temporary
        // directory.
        EXPECT_TRUE(e.message().contains(dir.filePath("libzelta_layout_services.so")))
            << e.message().toStdString();
    }
    // This second look-up runs outside any try block, so it must answer zero without throwing: the
    // failed registration is not run again.
    EXPECT_EQ(InvRegistry::instance().count(), 0);
    dlclose(module);
    EXPECT_EQ(InvRegistry::instance().count(), 0);
}

// ---------------------------------------------------------------- field maps

TEST(FieldMaps, BuiltAtLoadWithTheirEntriesReleasedAtUnload) {
    // Differences from this baseline keep the test independent of any other live mappings.
    const int liveBefore = liveFieldMappings();
    servicesLoad();
    ASSERT_NE(CamposTitulo, nullptr);
    EXPECT_EQ(CamposTitulo->Count(), 59);
    EXPECT_EQ(CamposImpressao->Count(), 1);
    EXPECT_EQ(CamposCedente->Count(), 11);
    EXPECT_EQ(CamposConta->Count(), 10);
    EXPECT_EQ(CamposConvenio->Count(), 15);
    // 96 = 59 + 1 + 11 + 10 + 15, one live mapping for each entry of the five maps.
    EXPECT_EQ(liveFieldMappings() - liveBefore, 96);

    EXPECT_EQ(CamposTitulo->Key(0), "LOCAL_PAGAMENTO");
    EXPECT_EQ(CamposTitulo->Object(0)->NomeColunaAPI(), "TituloLocalPagamento");
    EXPECT_EQ(CamposTitulo->Object(0)->NomeColunaDataSet(), "LOCAL_PAGAMENTO");
    // Index 58 is the last of CamposTitulo's 59 entries.
    EXPECT_EQ(CamposTitulo->Key(58), "hibrido");
    EXPECT_EQ(CamposTitulo->Object(58)->NomeColunaAPI(), "hibrido");
    EXPECT_EQ(CamposTitulo->Object(58)->TipoDoCampoJSON(), TJSONTipoCampo::tpBoolean);
    EXPECT_EQ(CamposTitulo->Object(22)->NomeColunaAPI(), "TituloValor");
    EXPECT_EQ(CamposTitulo->Object(22)->TipoDoCampoJSON(), TJSONTipoCampo::tpMoney);
    // Every entry with an empty key must also have an empty dataset column; 26 of the 59 are such
    // entries.
    int emptyKeys = 0;
    for (qsizetype i = 0; i < CamposTitulo->Count(); ++i)
        if (CamposTitulo->Key(i).isEmpty()) {
            ++emptyKeys;
            EXPECT_TRUE(CamposTitulo->Object(i)->NomeColunaDataSet().isEmpty());
        }
    EXPECT_EQ(emptyKeys, 26);
    EXPECT_EQ(CamposImpressao->Object(0)->TipoDoCampoJSON(), TJSONTipoCampo::tpInteger);
    // Keyed by the API field; the mapping itself names nothing.
    EXPECT_EQ(CamposConta->Key(8), "ContaValidacaoAtiva");
    // A map key can be set while the mapping's own API column stays empty.
    EXPECT_TRUE(CamposConta->Object(8)->NomeColunaAPI().isEmpty());
    EXPECT_EQ(CamposConta->Object(8)->TipoDoCampoJSON(), TJSONTipoCampo::tpBoolean);
    EXPECT_EQ(CamposConvenio->Key(8), "Conta");
    EXPECT_EQ(CamposConvenio->Object(8)->TipoDoCampoJSON(), TJSONTipoCampo::tpInteger);
    EXPECT_EQ(CamposConvenio->Key(14), "ConvenioNossoNumeroBanco");

    servicesUnload();
    EXPECT_EQ(liveFieldMappings(), liveBefore);
    // Unload releases the entries and also nulls the global map pointers.
    EXPECT_EQ(CamposTitulo, nullptr);
    EXPECT_EQ(CamposConvenio, nullptr);
    // A second unload finds the maps null and releases nothing.
    servicesUnload(); // nothing is released twice
    EXPECT_EQ(liveFieldMappings(), liveBefore);
}

} // namespace
