// Calls over HTTP to real SOAP servers started on 127.0.0.1: spyne (from
// Debian's packages) for document/literal, SOAP::Lite (libsoap-lite-perl)
// for RPC/encoded with in-out and output parameters and values of any type.
#include "platform/soap/Proxy.h"
#include "services/ApisulLog.h"
#include "services/ApisulLogProd.h"
#include "services/ServiceUnits.h"
#include "services/U_AverbacaoSeguroATM.h"
#include "services/WSCTe.h"
#include "services/WSCargas.h"
#include "services/WSIntegracaoRavex.h"
#include "services/WSMDFe.h"
#include "services/WSNFe.h"
#include "services/WS_CEP.h"
#include "services/WS_MDE.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

using namespace zelta::soap;
using namespace zelta::services;

namespace {

// A peer server: started on a free loopback port it prints first, always
// stopped with the suite.
struct Peer {
    QProcess process;
    // Stays 0 until the peer prints its port; SetUp fails on 0.
    int port = 0;
    // Why the start failed; SetUp shows it.
    QString failure;
    // Waits up to 10 s for the process to start and 30 s for its first output. On failure it
    // records the script, the package to install and the server's stderr, and leaves port at 0.
    void start(const QString& program, const QStringList& args, const char* package) {
        process.start(program, args);
        if (!process.waitForStarted(10000) || !process.waitForReadyRead(30000)) {
            failure = QStringLiteral("the SOAP server %1 did not start (%2 installed?): %3")
                          .arg(args.value(0), QLatin1String(package),
                               QString::fromLocal8Bit(process.readAllStandardError()));
            return;
        }
        // The first line of output is the port; anything that is not a number reads as 0, which
        // SetUp also rejects.
        port = process.readLine().trimmed().toInt();
    }
    void stop() {
        // Killed rather than asked to stop, then waits up to 5 s for it to end.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

class EndToEnd : public ::testing::Test {
protected:
    // Runs once for the suite, so both servers stay up across all tests while units are loaded per
    // test.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            // argc and argv are static because QCoreApplication keeps referring to them for its
            // whole life.
            static int argc = 1;
            static char name[] = "zelta_soap_tests";
            static char* argv[] = {name, nullptr};
            app = new QCoreApplication(argc, argv);
        }
        literal = new Peer();
        literal->start("/usr/bin/python3", {ZELTA_SOAP_SERVER "/soap_server.py"}, "python3-spyne");
        rpc = new Peer();
        rpc->start("/usr/bin/perl", {ZELTA_SOAP_SERVER "/rpc_server.pl"}, "libsoap-lite-perl");
    }
    // Stops and deletes both peers, then clears the pointers.
    static void TearDownTestSuite() {
        for (Peer* p : {literal, rpc}) {
            p->stop();
            delete p;
        }
        literal = rpc = nullptr;
    }
    // Checks both ports before loading any unit, so a server that did not start fails every test
    // with its recorded reason.
    void SetUp() override {
        ASSERT_GT(literal->port, 0) << literal->failure.toStdString();
        ASSERT_GT(rpc->port, 0) << rpc->failure.toStdString();
        // url() addresses the document/literal server and rpcUrl() the RPC server's root.
        port = literal->port;
        servicesLoad();
        // Each call may take up to 20 s.
        transport.timeoutMs = 20000;
    }
    // Each test loads and unloads the units itself.
    void TearDown() override { servicesUnload(); }
    QUrl url(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path));
    }

    QUrl rpcUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(rpc->port)); }

    static inline QCoreApplication* app = nullptr;
    static inline Peer* literal = nullptr;
    static inline Peer* rpc = nullptr;
    int port = 0;
    HttpTransport transport;
};

TEST_F(EndToEnd, DocumentLiteralCallAndItsFault) {
    WSIntegracaoRavex::SiviraFullWebServiceSoap proxy(&transport, url("tracking"));
    // The call returns a new object owned by the caller, hence the unique_ptr.
    std::unique_ptr<WSIntegracaoRavex::Retorno2> r(proxy.Autenticar("ana", "segredo"));
    ASSERT_NE(r, nullptr);
    // The exact class is checked, not merely a compatible one.
    EXPECT_EQ(r->classInfo(), &WSIntegracaoRavex::Retorno2::info);
    EXPECT_EQ(r->Id(), 42);
    EXPECT_EQ(r->Mensagem(), "Olá, ana");
    EXPECT_TRUE(r->Mensagem_Specified());
    // Non-ASCII text in the answer must decode intact.
    EXPECT_EQ(r->Identificador(), "ação");

    EXPECT_NO_THROW(proxy.GravarLog("ana", "segredo", "texto", "arquivo.txt"));

    try {
        // The delete frees the object in case the call returns; FAIL is reached only when no fault
        // is thrown.
        delete proxy.Autenticar("ana", "errada");
        FAIL() << "no fault";
    } catch (const SoapFault& f) {
        // Only the end of the fault code is checked, because the namespace prefix in front of it
        // is the server's choice.
        EXPECT_TRUE(f.faultCode().endsWith("Client.Autenticacao")) << f.faultCode().toStdString();
        EXPECT_EQ(f.faultString(), "Senha inválida para ana");
    }
}

TEST_F(EndToEnd, RpcEncodedLatin1CallAndItsFault) {
    U_AverbacaoSeguroATM::ATMWebSvrPortType proxy(&transport, url("atm"));
    // The user text holds a character outside ISO-8859-1, yet the echoed answer must match it
    // exactly.
    const QString usuario = QString::fromUtf8("ação ✓");
    // The server echoes the four arguments joined by |.
    EXPECT_EQ(proxy.averbaCTe(usuario, "s", "1", "<cte versao=\"3.00\"/>"),
              usuario + "|s|1|<cte versao=\"3.00\"/>");
    try {
        // The code "0" is one the server rejects.
        proxy.averbaCTe("u", "s", "0", "");
        FAIL() << "no fault";
    } catch (const SoapFault& f) {
        EXPECT_EQ(f.faultString(), "Código ATM inválido");
    }
}

// The risk-monitoring contract against a WCF-style peer: a trip with lists,
// a nil value and a nil text goes in; derived answers, base members in
// their own namespace and nil members come back. Both units reach it.
TEST_F(EndToEnd, RiskMonitoringDocumentLiteralWithDerivedTypesAndNil) {
    using namespace ApisulLog;
    ApisulLogProd::ISMP proxy(&transport, url("smp"));
    SMPModeloIntegracao smp;
    smp.setAnoSMP(2026);
    // 2^53 + 1, which must arrive as the same 64-bit integer rather than pass through a double.
    smp.setIdSMP(9007199254740993LL);
    smp.setNumeroSMP(41);
    smp.setIdRota(std::nullopt); // nil on the wire
    auto* ana = new MotoristaModeloIntegracao();
    ana->setNome(QString::fromUtf8("Ana Conceição"));
    auto* semNome = new MotoristaModeloIntegracao();
    semNome->setNome(QString()); // a nil text
    // One named driver and one with a null name go out; the answer lists them back, with the null
    // one shown as <nil>.
    smp.setMotoristas({ana, semNome});
    std::unique_ptr<RetornoInsereSMP> r(proxy.InsereSMP(7, &smp));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->TransacaoOk());
    EXPECT_EQ(r->AnoSMP(), 2026);
    EXPECT_EQ(r->IdSMP(), 9007199254740993LL);
    EXPECT_EQ(r->NumeroSMP(), 41);
    ASSERT_EQ(r->MensagensAviso().size(), 1);
    EXPECT_EQ(itemAt<RetornoMensagem>(r->MensagensAviso(), 0)->Mensagem(),
              QString::fromUtf8("motoristas: Ana Conceição,<nil>"));
    EXPECT_EQ(itemAt<RetornoMensagem>(r->MensagensSucesso(), 0)->Mensagem(), "rota nula");

    // The other unit's proxy for the same interface reaches the same endpoint.
    ApisulLog::ISMP prod(&transport, url("smp"));
    BuscaSMPModeloIntegracao busca;
    busca.setAnoSMP(2026);
    busca.setNumeroSMP(5);
    std::unique_ptr<RetornoBuscaSMP> found(prod.BuscaSMP(7, &busca));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->TransacaoOk()); // a base member, in the base's namespace
    ASSERT_EQ(found->MensagensErro().size(), 1);
    // A nil text comes back null, not merely empty.
    EXPECT_TRUE(itemAt<RetornoMensagem>(found->MensagensErro(), 0)->Mensagem().isNull());
    SMPModeloIntegracao* s = found->SMP();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumeroSMP(), 5);
    // Present but nil: the specified flag is set while the value is empty.
    EXPECT_TRUE(s->IdRota_Specified());
    EXPECT_EQ(s->IdRota(), std::nullopt);
    EXPECT_TRUE(s->CNPJTransportadora_Specified());
    EXPECT_TRUE(s->CNPJTransportadora().isNull());
    EXPECT_EQ(s->DataInicioViagem()->toXml(), "2026-12-15T08:30:00Z");
    ASSERT_EQ(s->Motoristas().size(), 1);
    auto* m = itemAt<MotoristaModeloIntegracao>(s->Motoristas(), 0);
    EXPECT_EQ(m->Nome(), QString::fromUtf8("João"));
    EXPECT_EQ(m->IdPais(), std::nullopt);
    // A nil object member arrives as a null pointer.
    EXPECT_EQ(m->DataInclusao(), nullptr);
    // No undeclared content was kept on this record.
    EXPECT_TRUE(s->openContent().isEmpty());

    try {
        // Token 1 makes the server fault.
        delete prod.BuscaSMP(1, &busca);
        FAIL() << "no fault";
    } catch (const SoapFault& f) {
        EXPECT_EQ(f.faultString(), QString::fromUtf8("Token inválido"));
    }
}

// The MD-e and CEP services against an RPC/encoded peer answering in
// ISO-8859-1: in-out and output parameters, values of any type (text,
// number, decimal, base64, lists, nil), structs in arrays and faults.
TEST_F(EndToEnd, RpcEncodedInOutOutputAndAnyType) {
    WS_MDE::IJWP mde(&transport, rpcUrl());
    TVariant params(QList<TVariant>{TVariant(1), TVariant(QStringLiteral("p"))});
    TVariant owner(QStringLiteral("dono"));
    // Starts at -1, so the check below proves the output parameter was written.
    int recs = -1;
    const TVariant records = mde.AS_GetRecords("Notas", 3, 0, "select", params, owner, recs);
    // The answer is bytes, decoded here as UTF-8 text.
    ASSERT_EQ(records.type(), TVariant::Type::Bytes);
    EXPECT_EQ(QString::fromUtf8(records.bytes()), QString::fromUtf8("registros de Notas: ação"));
    EXPECT_EQ(recs, 3);
    // An in-out value may come back as another type: text went out and a decimal came back.
    ASSERT_EQ(owner.type(), TVariant::Type::Decimal);
    EXPECT_EQ(owner.asDecimal()->toXml(), "12.50");
    ASSERT_EQ(params.type(), TVariant::Type::Array);
    ASSERT_EQ(params.items().size(), 2);
    EXPECT_EQ(params.items()[0].toInteger(), 3);
    EXPECT_EQ(params.items()[1].text(), "select");

    // A list with a null in the middle goes out.
    TVariant delta(QList<TVariant>{TVariant(QStringLiteral("a")), TVariant(), TVariant(2.5)});
    TVariant ownerData;
    int errors = -1;
    const TVariant applied = mde.AS_ApplyUpdates("Notas", delta, 10, ownerData, errors);
    EXPECT_EQ(applied.text(), "aplicado: Notas");
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(ownerData.text(), "visto: nada"); // a nil went, a text came back

    const TVariant names = mde.AS_GetProviderNames();
    ASSERT_EQ(names.items().size(), 2);
    EXPECT_EQ(names.items()[1].text(), QString::fromUtf8("Eventos à parte"));
    TVariant nilOwner(QStringLiteral("x"));
    // The in-out text comes back nil, and the argument is overwritten with null.
    EXPECT_TRUE(mde.AS_GetParams("Notas", nilOwner).toBool());
    EXPECT_TRUE(nilOwner.isNull());
    // Here a null goes out and text comes back, while an integer goes out and null comes back.
    TVariant execParams, execOwner(5);
    mde.AS_Execute("Notas", "apagar", execParams, execOwner);
    EXPECT_EQ(execParams.text(), "executado: apagar");
    EXPECT_TRUE(execOwner.isNull());
    EXPECT_EQ(mde.XmlArmazenado("g", "1"), 1);

    // Returned arrays are owned by the caller, who deletes each item.
    const ObjectArray notas = mde.ConsultaNotasDestinadas("g", "1", "a", "b", 2, "");
    ASSERT_EQ(notas.size(), 2);
    auto* nota = itemAt<WS_MDE::NFeStruct>(notas, 1);
    EXPECT_EQ(nota->nomedestinatario(), QString::fromUtf8("João 2"));
    EXPECT_EQ(nota->nnf(), 2);
    EXPECT_EQ(nota->xmldestinatario(), "<nfe/>");
    qDeleteAll(notas);

    try {
        // The text "falha" makes the server fault; the next call, with an integer, just has it
        // echoed.
        mde.AS_DataRequest("Notas", TVariant(QStringLiteral("falha")));
        FAIL() << "no fault";
    } catch (const SoapFault& f) {
        EXPECT_TRUE(f.faultCode().endsWith("Server.Dados")) << f.faultCode().toStdString();
        EXPECT_EQ(f.faultString(), QString::fromUtf8("Dados inválidos: falha"));
    }
    const TVariant echoed = mde.AS_DataRequest("Notas", TVariant(qint64(-42)));
    EXPECT_EQ(echoed.toInteger(), -42);

    WS_CEP::IJWPCep cep(&transport, rpcUrl());
    const ObjectArray ruas = cep.ConsultaCep("hash", "90010000", "");
    ASSERT_EQ(ruas.size(), 1);
    EXPECT_EQ(itemAt<WS_CEP::CepStruct>(ruas, 0)->endereco(), QString::fromUtf8("Rua da Praça"));
    EXPECT_EQ(itemAt<WS_CEP::CepStruct>(ruas, 0)->bairro(), QString::fromUtf8("Centro Histórico"));
    qDeleteAll(ruas);
    const ObjectArray lista =
        cep.ConsultaEndereco("hash", QString::fromUtf8("Avenida São João"), "", "", "RS", 3, "");
    ASSERT_EQ(lista.size(), 3);
    EXPECT_EQ(itemAt<WS_CEP::CepStruct>(lista, 2)->endereco(),
              QString::fromUtf8("Avenida São João 3"));
    qDeleteAll(lista);
    // The code "00000000" makes the server fault.
    EXPECT_THROW(cep.ConsultaCep("hash", "00000000", ""), SoapFault);
}

// The transport-management service's four interfaces against a WCF-shaped
// peer: envelopes and pages in the service's namespace, payloads in
// theirs, an answer with members the module does not declare, a message
// stream, an enumeration both ways, and faults.
TEST_F(EndToEnd, TransportManagementOneCallPerInterface) {
    using namespace WSCargas;
    ICargas cargas(&transport, url("cargas"));
    // Asks for page 3 with 10 items; the class names are the contract's own.
    std::unique_ptr<RetornoOfPaginacaoOfTipoOperacaoYCIsJlsP51p1vPsU2> tipos(
        cargas.BuscaTiposDeOperacao(3, 10));
    ASSERT_NE(tipos, nullptr);
    EXPECT_EQ(tipos->CodigoMensagem(), 200);
    EXPECT_EQ(tipos->DataRetorno(), "15/12/2026");
    EXPECT_TRUE(tipos->Status());
    // An absent member leaves its specified flag clear.
    EXPECT_FALSE(tipos->Mensagem_Specified());
    // What the envelope does not declare is kept, in its place.
    ASSERT_EQ(tipos->openContent().size(), 1);
    EXPECT_TRUE(tipos->openContent()[0].xml.contains(">2.1<"));
    ASSERT_NE(tipos->Objeto(), nullptr);
    EXPECT_EQ(tipos->Objeto()->NumeroTotalDeRegistro(), 10);
    const ObjectArray& itens = tipos->Objeto()->Itens();
    ASSERT_EQ(itens.size(), 2);
    // The second item keeps three elements its class does not declare, in order.
    auto* op4 = itemAt<TipoOperacao2>(itens, 1);
    ASSERT_EQ(op4->openContent().size(), 3);
    EXPECT_TRUE(op4->openContent()[1].xml.contains(QString::fromUtf8("Operação 4")));
    try {
        // A page size of 500 is over the server's limit.
        delete cargas.BuscaTiposDeOperacao(0, 500);
        FAIL() << "no fault";
    } catch (const SoapFault& f) {
        EXPECT_TRUE(f.faultCode().endsWith("Client.Limite")) << f.faultCode().toStdString();
        EXPECT_EQ(f.faultString(), "Limite de 500 acima de 100");
    }

    WSNFe::INFe nfe(&transport, url("nfe"));
    // The explicit length keeps the zero and 0xff bytes; the answer reports all 8 of them plus the
    // text part.
    std::unique_ptr<RetornoOfstring2> recebido(
        nfe.EnviarArquivoXMLNFe(QByteArray("<NFe/>\0\xff", 8)));
    ASSERT_NE(recebido, nullptr);
    EXPECT_EQ(recebido->Objeto(), "8 bytes: <NFe/>");

    WSCTe::ICTe cte(&transport, url("cte"));
    Protocolos3 protocolo;
    protocolo.setprotocoloIntegracaoCarga(77);
    // The enumeration goes out, and its literal name comes back in the message.
    std::unique_ptr<RetornoOfPaginacaoOfCTepIzbOyUQ51p1vPsU2> ctes(
        cte.BuscarCTes(&protocolo, TipoDocumentoRetorno::XML, 3, 10));
    ASSERT_NE(ctes, nullptr);
    EXPECT_EQ(ctes->Mensagem(), "77/XML");
    ASSERT_NE(ctes->Objeto(), nullptr);
    ASSERT_EQ(ctes->Objeto()->Itens().size(), 1);
    // A WebService.CTe document (not the Embarcador.CTe one of the same name).
    EXPECT_EQ(ctes->Objeto()->Itens()[0]->classInfo(), &CTe4::info);

    WSMDFe::IMDFe mdfe(&transport, url("mdfe"));
    std::unique_ptr<RetornoOfStatusMDFeCgwIm_SdB2> status(
        mdfe.ConsultaStatusMDFePorChaveCTe("3526"));
    ASSERT_NE(status, nullptr);
    // An enumeration decoded from the answer.
    EXPECT_EQ(status->Objeto(), StatusMDFe::Encerrado);
    EXPECT_EQ(status->Mensagem(), "3526");
    try {
        // An empty key makes the server fault.
        delete mdfe.ConsultaStatusMDFePorChaveCTe("");
        FAIL() << "no fault";
    } catch (const SoapFault& f) {
        EXPECT_EQ(f.faultString(), QString::fromUtf8("Chave do CT-e não informada"));
    }
}

TEST_F(EndToEnd, RefusesCallsThatCannotBeMade) {
    // Only HTTP(S) endpoints: a file address is never opened.
    U_AverbacaoSeguroATM::ATMWebSvrPortType local(&transport, QUrl("file:///etc/passwd"));
    // The call is refused with SoapError.
    EXPECT_THROW(local.listaErros("u", "s", "1"), SoapError);

    // A port nobody listens on fails as a communication error.
    QTcpServer probe;
    // Listening and then closing leaves a loopback port with no listener.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    U_AverbacaoSeguroATM::ATMWebSvrPortType nowhere(
        &transport, QUrl(QStringLiteral("http://127.0.0.1:%1/atm").arg(closed)));
    EXPECT_THROW(nowhere.listaErros("u", "s", "1"), SoapError);

    // An HTTP error without a SOAP fault is an error, not an empty answer.
    WSIntegracaoRavex::SiviraFullWebServiceSoap missing(&transport, url("nada"));
    // The delete sits inside the macro so that a returned object would still be freed.
    EXPECT_THROW(delete missing.Autenticar("ana", "segredo"), SoapError);

    // A contract whose unit is not loaded cannot be called.
    servicesUnload();
    U_AverbacaoSeguroATM::ATMWebSvrPortType unloaded(&transport, url("atm"));
    EXPECT_THROW(unloaded.averbaCTe("u", "s", "1", ""), SoapError);
}

} // namespace
