// Calls over HTTP to a real SOAP server (spyne, from Debian's packages)
// started on 127.0.0.1: one document/literal service, one RPC/encoded
// ISO-8859-1 service, each with a fault.
#include "platform/soap/Proxy.h"
#include "services/ServiceUnits.h"
#include "services/U_AverbacaoSeguroATM.h"
#include "services/WSIntegracaoRavex.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

using namespace zelta::soap;
using namespace zelta::services;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "zelta_soap_tests";
            static char* argv[] = {name, nullptr};
            app = new QCoreApplication(argc, argv);
        }
        server = new QProcess();
        server->start("/usr/bin/python3", {ZELTA_SOAP_SERVER "/soap_server.py"});
        // The server prints its port once it listens.
        if (server->waitForReadyRead(30000)) port = server->readLine().trimmed().toInt();
    }
    static void TearDownTestSuite() {
        server->kill();
        server->waitForFinished(5000);
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_GT(port, 0) << "the SOAP server did not start (python3-spyne installed?): "
                           << server->readAllStandardError().toStdString();
        servicesLoad();
        transport.timeoutMs = 20000;
    }
    void TearDown() override { servicesUnload(); }
    QUrl url(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path));
    }

    static inline QCoreApplication* app = nullptr;
    static inline QProcess* server = nullptr;
    static inline int port = 0;
    HttpTransport transport;
};

TEST_F(EndToEnd, DocumentLiteralCallAndItsFault) {
    WSIntegracaoRavex::SiviraFullWebServiceSoap proxy(&transport, url("tracking"));
    std::unique_ptr<WSIntegracaoRavex::Retorno2> r(proxy.Autenticar("ana", "segredo"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->classInfo(), &WSIntegracaoRavex::Retorno2::info);
    EXPECT_EQ(r->Id(), 42);
    EXPECT_EQ(r->Mensagem(), "Olá, ana");
    EXPECT_TRUE(r->Mensagem_Specified());
    EXPECT_EQ(r->Identificador(), "ação");

    EXPECT_NO_THROW(proxy.GravarLog("ana", "segredo", "texto", "arquivo.txt"));

    try {
        delete proxy.Autenticar("ana", "errada");
        FAIL() << "no fault";
    } catch (const SoapFault& f) {
        EXPECT_TRUE(f.faultCode().endsWith("Client.Autenticacao")) << f.faultCode().toStdString();
        EXPECT_EQ(f.faultString(), "Senha inválida para ana");
    }
}

TEST_F(EndToEnd, RpcEncodedLatin1CallAndItsFault) {
    U_AverbacaoSeguroATM::ATMWebSvrPortType proxy(&transport, url("atm"));
    const QString usuario = QString::fromUtf8("ação ✓");
    EXPECT_EQ(proxy.averbaCTe(usuario, "s", "1", "<cte versao=\"3.00\"/>"),
              usuario + "|s|1|<cte versao=\"3.00\"/>");
    try {
        proxy.averbaCTe("u", "s", "0", "");
        FAIL() << "no fault";
    } catch (const SoapFault& f) {
        EXPECT_EQ(f.faultString(), "Código ATM inválido");
    }
}

TEST_F(EndToEnd, RefusesCallsThatCannotBeMade) {
    // Only HTTP(S) endpoints: a file address is never opened.
    U_AverbacaoSeguroATM::ATMWebSvrPortType local(&transport, QUrl("file:///etc/passwd"));
    EXPECT_THROW(local.listaErros("u", "s", "1"), SoapError);

    // A port nobody listens on fails as a communication error.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    U_AverbacaoSeguroATM::ATMWebSvrPortType nowhere(
        &transport, QUrl(QStringLiteral("http://127.0.0.1:%1/atm").arg(closed)));
    EXPECT_THROW(nowhere.listaErros("u", "s", "1"), SoapError);

    // An HTTP error without a SOAP fault is an error, not an empty answer.
    WSIntegracaoRavex::SiviraFullWebServiceSoap missing(&transport, url("nada"));
    EXPECT_THROW(delete missing.Autenticar("ana", "segredo"), SoapError);

    // A contract whose unit is not loaded cannot be called.
    servicesUnload();
    U_AverbacaoSeguroATM::ATMWebSvrPortType unloaded(&transport, url("atm"));
    EXPECT_THROW(unloaded.averbaCTe("u", "s", "1", ""), SoapError);
}

} // namespace
