// What goes on the wire: envelopes in both styles, every member flag, the
// namespaces, the interface's encoding.
#include "platform/soap/Serializer.h"
#include "SoapTestSupport.h"
#include "platform/soap/Reader.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace zelta::soap;
using namespace zelta::services::SoapFixture;
using zelta::soap::test::FixtureUnit;
using zelta::soap::test::has;

namespace {

// Namespace of the fixture's SGT types: the WCF data-contract base followed by "SGT.WebService".
QString sgtNs() {
    return QString(kWcfDataContractNs) + "SGT.WebService";
}

TEST(Serializer, FreshObjectIsAnEmptyElement) {
    // Registers the fixture's classes for the test's duration, so the serializer can find their
    // names and namespaces.
    FixtureUnit unit;
    RetornoOfboolean2 r;
    // serializeObject writes one object as an element with the given namespace and name; n1 is the
    // prefix it gives that namespace.
    const QByteArray xml = serializeObject(&r, sgtNs(), "Retorno");
    EXPECT_TRUE(xml.startsWith("<n1:Retorno ")) << xml.data();
    // A fresh object writes no child, so the element closes itself after its attributes.
    EXPECT_TRUE(xml.endsWith("\"/>")) << xml.data();
    EXPECT_FALSE(has(xml, "CodigoMensagem"));
}

TEST(Serializer, WritesExactlyTheSpecifiedMembersDefaultsIncluded) {
    FixtureUnit unit;
    RetornoOfboolean2 r;
    r.setObjeto(false);
    r.setMensagem("");
    const QByteArray xml = serializeObject(&r, sgtNs(), "Retorno");
    EXPECT_TRUE(has(xml, "<n1:Objeto>false</n1:Objeto>")) << xml.data();
    // Either form of an empty element is accepted; what matters is that the empty string, once
    // set, is written.
    EXPECT_TRUE(has(xml, "<n1:Mensagem></n1:Mensagem>") || has(xml, "<n1:Mensagem/>"));
    EXPECT_FALSE(has(xml, "Status"));
    EXPECT_FALSE(has(xml, "CodigoMensagem"));
}

TEST(Serializer, HonoursEveryFlag) {
    FixtureUnit unit;
    Solto s;
    s.setLivre("sem namespace");
    s.setLinhas({"um", "dois"});
    s.setSituacao(Situacao::Todos);
    s.setQuantidade(-7);
    // 2^53 + 1 cannot be held by a double, so its exact text shows that 64-bit integers are not
    // passed through a double.
    s.setGrande(9007199254740993LL);
    // 0.1 is written with 17 significant digits, enough to read back the same double.
    s.setTaxa(0.1);
    s.setOcteto(255);
    const QByteArray xml = serializeObject(&s, "urn:x", "Solto");
    // Unqualified: no prefix, no namespace.
    EXPECT_TRUE(has(xml, "<Livre>sem namespace</Livre>")) << xml.data();
    // Unbounded: repeated elements named after the member, no wrapper.
    EXPECT_TRUE(has(xml, ":Linhas>um</")) << xml.data();
    EXPECT_TRUE(has(xml, ":Linhas>dois</"));
    // There is no item element named after the item type, as a wrapped array would write.
    EXPECT_FALSE(has(xml, ":string>"));
    EXPECT_TRUE(has(xml, ">Todos</"));
    EXPECT_TRUE(has(xml, ">-7</"));
    EXPECT_TRUE(has(xml, ">9007199254740993</"));
    EXPECT_TRUE(has(xml, ">0.10000000000000001</"));
    EXPECT_TRUE(has(xml, ">255</"));
    // A required member is always written, set or not.
    EXPECT_TRUE(has(xml, "Exigido"));

    // A nillable object member set to null is written as nil; a null that
    // may not be nil is left out.
    Protocolos p;
    p.setDestinatario(nullptr);
    const QByteArray nil = serializeObject(&p, "urn:x", "P");
    EXPECT_TRUE(has(nil, "Destinatario xsi:nil=\"true\"")) << nil.data();
    Pessoa pessoa;
    pessoa.setNascimento(nullptr); // a plain date-time value: not nillable
    pessoa.setRenda(nullptr);      // a nullable decimal
    const QByteArray values = serializeObject(&pessoa, "urn:x", "P");
    EXPECT_FALSE(has(values, "Nascimento")) << values.data();
    EXPECT_TRUE(has(values, "Renda xsi:nil=\"true\""));

    // An enumeration value outside its literals is refused, not guessed.
    Solto bad;
    // 9 is not a literal of Situacao, so writing it throws instead of emitting a number.
    bad.setSituacao(static_cast<Situacao>(9));
    EXPECT_THROW(serializeObject(&bad, "urn:x", "S"), SoapError);
}

TEST(Serializer, DocumentLiteralRequestUsesTheRegisteredRecordsAndNamespaces) {
    FixtureUnit unit;
    const auto iface = InvRegistry::instance().find(&ICargas_info);
    ASSERT_TRUE(iface);
    Protocolos protocolo;
    protocolo.setprotocoloIntegracaoCarga(42);
    auto* dest = new Pessoa();
    dest->setNome("Zoë & <Cia>");
    protocolo.setDestinatario(dest);
    QList<int> codigos{1, 2};
    int tipo = int(TipoDocumentoRetorno::XML);
    QString texto = "t";
    std::optional<bool> ativo = true;
    int inicio = 0;
    QByteArray corpo("\x00\x01\xff", 3);
    TRemotable* protocoloArg = &protocolo;
    // One pointer per parameter, in declaration order. Object parameters are passed as a pointer
    // to a TRemotable pointer.
    void* args[] = {&protocoloArg, &codigos, &tipo, &texto, &ativo, &inicio, &corpo};
    const QByteArray xml = serializeRequest(*iface, ICargas_info.operations[0], args);

    QXmlStreamReader r(xml);
    QStringList path;
    QMap<QString, QString> nsOf;
    // Maps each local name to the namespace of its last occurrence; the names checked below each
    // occur once.
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement)
            nsOf.insert(r.name().toString(), r.namespaceUri().toString());
    }
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    const QString dc = kWcfDataContractNs;
    EXPECT_EQ(nsOf["Envelope"], kSoapEnvNs);
    EXPECT_EQ(nsOf["BuscarProtocolos"], "http://tempuri.org/");
    // Parameters take the interface namespace, while the members of their objects take their
    // type's data-contract namespace.
    EXPECT_EQ(nsOf["protocolo"], "http://tempuri.org/"); // parameters: interface namespace
    EXPECT_EQ(nsOf["Nome"], dc + "Dominio.ObjetosDeValor.WebService.Carga");
    EXPECT_EQ(nsOf["protocoloIntegracaoCarga"], dc + "Dominio.ObjetosDeValor.WebService.Carga");
    EXPECT_EQ(nsOf["int"], kWcfArraysNs); // items of ArrayOfint, by the parameter record
    EXPECT_EQ(nsOf["corpo"], "http://tempuri.org/");
    EXPECT_TRUE(has(xml, ">XML</")) << xml.data();
    // The three raw bytes of corpo are written base64-encoded.
    EXPECT_TRUE(has(xml, ">AAH/</"));
    // The non-ASCII letter goes out as its UTF-8 bytes, and the XML special characters are
    // escaped.
    EXPECT_TRUE(has(xml, "Zo\xc3\xab &amp; &lt;Cia&gt;"));
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(iface->actionFor("BuscarProtocolos"), "http://tempuri.org/ICargas/BuscarProtocolos");
    EXPECT_EQ(contentTypeFor(*iface), "text/xml; charset=utf-8");
    // Clears the member; by the replacement rule this releases dest here rather than in
    // protocolo's destructor.
    protocolo.setDestinatario(nullptr);
}

TEST(Serializer, RpcEncodedRequestInLatin1KeepsEveryCharacter) {
    FixtureUnit unit;
    const auto iface = InvRegistry::instance().find(&IFixtureRpc_info);
    ASSERT_TRUE(iface);
    // Mixes Latin-1 letters with a check mark and an emoji that Latin-1 cannot hold.
    QString chave = QString::fromUtf8("ação ✓ 😀");
    int contador = 3;
    QString mensagem;
    Pessoa pessoa;
    pessoa.setNome("Ana");
    TRemotable* pessoaArg = &pessoa;
    QStringList lista{"x", "y"};
    void* args[] = {&chave, &contador, &mensagem, &pessoaArg, &lista};
    const QByteArray xml = serializeRequest(*iface, IFixtureRpc_info.operations[0], args);
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    // ç and ã become single Latin-1 bytes. The check mark (U+2713) and the emoji (U+1F600) become
    // decimal character references, the emoji as one reference for the whole code point rather
    // than two surrogates.
    EXPECT_TRUE(has(xml, "a\xe7\xe3o &#10003; &#128512;")) << xml.data();
    EXPECT_TRUE(has(xml, "encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\""));
    EXPECT_TRUE(has(xml, "<chave xsi:type=\"xsd:string\">"));
    EXPECT_TRUE(has(xml, "<contador xsi:type=\"xsd:int\">3</contador>"));
    EXPECT_FALSE(has(xml, "mensagem")); // an output parameter is not sent
    EXPECT_TRUE(has(xml, "<Nome xsi:type=\"xsd:string\">Ana</Nome>"));
    // An encoded array names its item type and length.
    EXPECT_TRUE(has(xml, "<lista xsi:type=\"soapenc:Array\" soapenc:arrayType=\"xsd:string[2]\">"));
    EXPECT_TRUE(has(xml, "<string xsi:type=\"xsd:string\">y</string>"));
    EXPECT_EQ(contentTypeFor(*iface), "text/xml; charset=ISO-8859-1");

    // Read back by an XML parser the text is the same.
    QXmlStreamReader r(xml);
    QString read;
    // Reads the chave element's text back through the declared encoding and the character
    // references; it must equal the original string.
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("chave"))
            read = r.readElementText();
    EXPECT_EQ(read, chave);
}

} // namespace
