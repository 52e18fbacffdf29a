// Reading answers: objects built by registered class, faults raised as
// errors, and everything the contract does not describe refused.
#include "platform/soap/Reader.h"
#include "SoapTestSupport.h"
#include "platform/soap/Serializer.h"

#include <gtest/gtest.h>
#include <memory>

using namespace zelta::soap;
using namespace zelta::services::SoapFixture;
using zelta::soap::test::FixtureUnit;

namespace {

// The XML declaration here is exactly 38 characters, which is why the entity cases below take
// mid(38) of a built answer to put a DOCTYPE before the Envelope. The Envelope also declares the
// xsi prefix, which the RPC answer's xsi:type attributes rely on.
const QByteArray kOpen = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>";
const QByteArray kClose = "</s:Body></s:Envelope>";

QByteArray answer(const char* op, const QByteArray& content) {
    return kOpen + "<" + op + "Response xmlns=\"http://tempuri.org/\">" + content + "</" + op +
           "Response>" + kClose;
}

// Builds a Confirmar answer whose ConfirmarResult binds prefix a to the data-contract namespace
// plus "SGT.WebService", so members passed as <a:...> land in that namespace.
QByteArray retorno(const QByteArray& members) {
    return answer("Confirmar", "<ConfirmarResult xmlns:a=\"" + QByteArray(kWcfDataContractNs) +
                                   "SGT.WebService\">" + members + "</ConfirmarResult>");
}

class Reading : public ::testing::Test {
protected:
    // Dereferences the registry lookup, so ICargas must be registered while the test runs. The
    // unit member below lives as long as each test.
    InterfaceEntry cargas() { return *InvRegistry::instance().find(&ICargas_info); }
    // Reads through operation 1 of ICargas and casts the result to RetornoOfboolean2. If reading
    // throws, any result already set is deleted before the error is rethrown, so the refusal cases
    // leak nothing.
    std::unique_ptr<RetornoOfboolean2> confirmar(const QByteArray& xml,
                                                 const ReaderLimits& limits = {}) {
        TRemotable* result = nullptr;
        try {
            readResponse(xml, cargas(), ICargas_info.operations[1], &result, nullptr, limits);
        } catch (...) {
            delete result;
            throw;
        }
        return std::unique_ptr<RetornoOfboolean2>(static_cast<RetornoOfboolean2*>(result));
    }
    FixtureUnit unit;
};

// The first item sets every member, including an empty Documento and a zero id. The second leaves
// Remetente null, so both "specified but empty" and "nil" are covered by the round trip.
TEST_F(Reading, ResponseParsedBackGivesAnEqualObjectTree) {
    auto page = std::make_unique<PaginacaoOfProtocolosVQbIXuKl2>();
    auto* p1 = new Protocolos();
    auto* dest = new Pessoa();
    dest->setNome("Zoë");
    dest->setDocumento("");
    dest->setNascimento(TXSDateTime::fromXml("1990-05-01T10:00:00-03:00"));
    dest->setRenda(new TXSDecimal("1234.500"));
    p1->setDestinatario(dest);
    p1->setprotocoloIntegracaoCarga(0);
    auto* p2 = new Protocolos();
    p2->setRemetente(nullptr); // nil on the wire, null again when read
    page->setItens({p1, p2});
    page->setNumeroTotalDeRegistro(2);

    // The element name given here must match the wrapper that answer builds around it, because the
    // reader expects BuscarProtocolosResult inside BuscarProtocolosResponse.
    const QByteArray result =
        serializeObject(page.get(), "http://tempuri.org/", "BuscarProtocolosResult");
    TRemotable* read = nullptr;
    readResponse(answer("BuscarProtocolos", result), cargas(), ICargas_info.operations[0], &read,
                 nullptr);
    std::unique_ptr<TRemotable> owned(read);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->classInfo(), &PaginacaoOfProtocolosVQbIXuKl2::info);
    EXPECT_TRUE(equalObjects(page.get(), read)) << result.data();
    auto* back = static_cast<PaginacaoOfProtocolosVQbIXuKl2*>(read);
    auto* first = itemAt<Protocolos>(back->Itens(), 0);
    EXPECT_EQ(first->Destinatario()->Nome(), "Zoë");
    // An empty string that was set still counts as specified, while a member set to null comes
    // back as not specified.
    EXPECT_TRUE(first->Destinatario()->Documento_Specified());
    EXPECT_FALSE(first->Remetente_Specified());
    EXPECT_EQ(first->Destinatario()->Renda()->toXml(), "1234.500");
}

// Conteudo is declared as one type but holds a Derivada, so the writer must name the concrete type
// with xsi:type and the reader must build that class from it.
TEST_F(Reading, DerivedClassNamedByTheSenderIsBuiltWhereItsBaseIsDeclared) {
    Embrulho e;
    auto* d = new Derivada();
    d->setCodigo(7);
    d->setExtra("mais");
    e.setConteudo(d);
    const QByteArray xml = serializeObject(&e, "urn:x", "Embrulho");
    EXPECT_TRUE(xml.contains("xsi:type=")) << xml.data();
    std::unique_ptr<TRemotable> back(readObject(xml, Embrulho::info));
    EXPECT_TRUE(equalObjects(&e, back.get()));
    EXPECT_EQ(static_cast<Embrulho*>(back.get())->Conteudo()->classInfo(), &Derivada::info);

    // A type that is not a kind of the declared one is refused.
    QByteArray wrong = xml;
    // Pessoa is a registered class but not a kind of the declared type, so naming it must fail
    // rather than build the wrong object.
    wrong.replace(":Derivada\"", ":Pessoa\"");
    EXPECT_THROW(readObject(wrong, Embrulho::info), SoapError);
}

TEST_F(Reading, FaultIsRaisedWithItsCodeTextAndDetail) {
    const QByteArray xml = kOpen +
                           "<s:Fault><faultcode>s:Client</faultcode>"
                           "<faultstring>Usuário inválido</faultstring>"
                           "<detail><erro codigo=\"17\">login</erro></detail></s:Fault>" +
                           kClose;
    // If confirmar returns normally, no fault was raised and the test fails here.
    try {
        confirmar(xml);
        FAIL() << "no fault raised";
    } catch (const SoapFault& f) {
        EXPECT_EQ(f.faultCode(), "s:Client");
        EXPECT_EQ(f.faultString(), "Usuário inválido");
        EXPECT_TRUE(f.detail().contains("codigo=\"17\"")) << f.detail().toStdString();
        EXPECT_TRUE(f.message().contains("Usuário inválido"));
    }
}

// The args array follows the operation's parameter order: chave, contador, mensagem, pessoa,
// lista. The answer carries contador, mensagem, pessoa and the return value.
TEST_F(Reading, RpcAnswerFillsInOutAndOutputParameters) {
    const auto iface = *InvRegistry::instance().find(&IFixtureRpc_info);
    const QByteArray xml = kOpen +
                           "<ns1:ConsultarResponse xmlns:ns1=\"urn:FixtureRpc\">"
                           "<mensagem xsi:type=\"xsd:string\">pronto</mensagem>"
                           "<return xsi:type=\"xsd:string\">ok</return>"
                           "<pessoa><Nome xsi:type=\"xsd:string\">Bia</Nome></pessoa>"
                           "<contador xsi:type=\"xsd:int\">4</contador></ns1:ConsultarResponse>" +
                           kClose;
    QString chave, mensagem, result;
    // Starts at 3, so reading 4 back proves the in-out value was overwritten from the answer.
    int contador = 3;
    Pessoa original; // the caller's: the answer must not release it
    original.setNome("Ana");
    TRemotable* pessoa = &original;
    QStringList lista;
    void* args[] = {&chave, &contador, &mensagem, &pessoa, &lista};
    readResponse(xml, iface, IFixtureRpc_info.operations[0], &result, args);
    EXPECT_EQ(result, "ok");
    EXPECT_EQ(contador, 4);
    EXPECT_EQ(mensagem, "pronto");
    // The reader stores a new object in the pointer instead of filling or deleting the caller's
    // one. The caller then owns that new object, which is why it is wrapped in answered.
    ASSERT_NE(pessoa, &original);
    std::unique_ptr<TRemotable> answered(pessoa);
    EXPECT_EQ(static_cast<Pessoa*>(pessoa)->Nome(), "Bia");
    EXPECT_EQ(original.Nome(), "Ana");
}

struct BadCase {
    const char* what;
    QByteArray xml;
    const char* says; // part of the error text
};

// Entity a is 10 characters, b is 8 copies of a (80), and c is 10 copies of b (800). The expansion
// must be refused because of the DTD, not because of its size.
TEST_F(Reading, RefusesWhatTheContractDoesNotDescribe) {
    const QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope ["
                            "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
                            retorno("<a:Mensagem>&c;</a:Mensagem>").mid(38);
    // Names a local file. The check in the loop that the message lacks "root:" shows that its
    // content never reached the error text.
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope ["
                                "<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                                retorno("<a:Mensagem>&e;</a:Mensagem>").mid(38);
    // Uses &e; with no DTD at all, so the entity is simply unknown.
    const QByteArray undeclared = retorno("<a:Mensagem>&e;</a:Mensagem>");
    const BadCase cases[] = {
        {"int that is not a number", retorno("<a:CodigoMensagem>abc</a:CodigoMensagem>"), "int"},
        {"int out of range", retorno("<a:CodigoMensagem>99999999999</a:CodigoMensagem>"), "int"},
        {"boolean spelled otherwise", retorno("<a:Status>yes</a:Status>"), "boolean"},
        {"element where text belongs", retorno("<a:Mensagem><b/></a:Mensagem>"), "texto"},
        {"text where elements belong", retorno("solto"), "texto"},
        {"entity expansion", bomb, "DTD"},
        {"external entity", external, "DTD"},
        {"undeclared entity", undeclared, ""},
        {"not an envelope", "<html><body>erro</body></html>", "Envelope"},
        {"truncated", retorno("<a:Mensagem>x</a:Mensagem>").left(200), ""},
        {"empty", "", ""},
    };
    // Every case must end as a SoapError. A SoapFault is caught on its own so that a malformed
    // answer taken for a server fault fails the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            confirmar(c.xml);
            ADD_FAILURE() << "accepted";
        } catch (const SoapFault&) {
            ADD_FAILURE() << "taken for a fault";
        } catch (const SoapError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains("root:")); // no local file ever read
        }
    }
}

TEST_F(Reading, OneTextMayBeAsLongAsTheDocumentAllows) {
    // Longer than any one text used to be allowed (4 M characters): a
    // document returned as text.
    const QByteArray big(5 * 1024 * 1024, 'x');
    // The text is 5 × 1024 × 1024 = 5,242,880 characters and must come back whole.
    EXPECT_EQ(confirmar(retorno("<a:Mensagem>" + big + "</a:Mensagem>"))->Mensagem().size(),
              big.size());
    // A long text read the same whether or not it holds references, line
    // breaks as an XML reader gives them, characters outside ASCII kept.
    QByteArray lines;
    // Each pass adds the UTF-8 for "ação", a CRLF, "linha" and a lone CR. The expected text turns
    // both kinds of break into LF.
    for (int i = 0; i < 20000; ++i)
        lines += "a\xc3\xa7\xc3\xa3o\r\nlinha\r";
    QString expected = QString::fromUtf8(lines);
    expected.replace("\r\n", "\n").replace('\r', '\n');
    EXPECT_EQ(confirmar(retorno("<a:Mensagem>" + lines + "</a:Mensagem>"))->Mensagem(), expected);
    // A trailing &amp; makes the reader handle a reference in the same text, and the result must
    // match the plain case plus "&".
    EXPECT_EQ(confirmar(retorno("<a:Mensagem>" + lines + "&amp;</a:Mensagem>"))->Mensagem(),
              expected + "&");
    // Bytes that are not UTF-8 in a long text are refused, not guessed.
    QByteArray broken(100000, 'y');
    // 0xff never appears in valid UTF-8, so this single byte must make the whole read fail.
    broken[5000] = char(0xff);
    EXPECT_THROW(confirmar(retorno("<a:Mensagem>" + broken + "</a:Mensagem>")), SoapError);
    // A long text where only elements belong is refused as a short one is.
    EXPECT_THROW(confirmar(retorno(QByteArray(100000, 'z'))), SoapError);

    // The whole document is what is limited.
    const QByteArray doc = retorno("<a:Mensagem>" + QByteArray(1000, 'x') + "</a:Mensagem>");
    // The limit counts the whole document inclusively: a limit equal to its size passes, and one
    // byte less throws.
    ReaderLimits exact;
    exact.maxDocument = doc.size();
    EXPECT_NO_THROW(confirmar(doc, exact));
    exact.maxDocument = doc.size() - 1;
    EXPECT_THROW(confirmar(doc, exact), SoapError);
}

TEST_F(Reading, TwoResultsOrContentAfterTheAnswerAreRefused) {
    // Three refusals: a second result element, a result under a name other than the registered
    // one, and content after the closing Envelope.
    const QByteArray two = answer("Confirmar", "<ConfirmarResult/><ConfirmarResult/>");
    EXPECT_THROW(confirmar(two), SoapError);
    const QByteArray named = answer("Confirmar", "<OutroResult/>"); // registered name differs
    EXPECT_THROW(confirmar(named), SoapError);
    EXPECT_THROW(confirmar(retorno("") + "<mais/>"), SoapError);
}

} // namespace
