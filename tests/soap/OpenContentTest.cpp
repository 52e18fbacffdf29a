// Elements a type does not declare: kept in order with the object, visible
// to the caller, written back unchanged in their place; what is unsafe is
// still refused. And a large base64 answer read through a real contract.
#include "SoapTestSupport.h"
#include "platform/soap/Reader.h"
#include "platform/soap/Serializer.h"
#include "services/ServiceUnits.h"
#include "services/WS_MDE.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>

using namespace zelta::soap;
using namespace zelta::services::SoapFixture;
using zelta::soap::test::FixtureUnit;
using zelta::soap::test::has;

namespace {

const QByteArray kCarga = "http://schemas.datacontract.org/2004/07/"
                          "Dominio.ObjetosDeValor.WebService.Carga";

QByteArray pessoa(const QByteArray& members) {
    return "<a:P xmlns:a=\"" + kCarga + "\">" + members + "</a:P>";
}

// The element names of a document, in order, below its root.
QStringList names(const QByteArray& xml) {
    QStringList out;
    QXmlStreamReader r(xml);
    bool root = true;
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement) {
            if (!root) out << r.name().toString();
            root = false;
        }
    return out;
}

TEST(OpenContent, UndeclaredElementsAreKeptInOrderAndWrittenBackInTheirPlace) {
    FixtureUnit unit;
    // A service that added members before, between and after the declared
    // ones, one in another namespace under a declared member's name.
    const QByteArray xml =
        pessoa("<a:Apelido>Zé</a:Apelido>"
               "<a:Nome>Ana</a:Nome>"
               "<b:Documento xmlns:b=\"urn:outro\" b:tipo=\"x\">não é o declarado</b:Documento>"
               "<a:Documento>123</a:Documento>"
               "<a:Endereco><a:Rua>A &amp; B</a:Rua><a:Numero>10</a:Numero></a:Endereco>"
               "<a:Renda>10.5</a:Renda>"
               "<a:Fim/>");
    std::unique_ptr<TRemotable> o(readObject(xml, Pessoa::info));
    auto* p = static_cast<Pessoa*>(o.get());
    // Declared members stay typed.
    EXPECT_EQ(p->Nome(), "Ana");
    EXPECT_EQ(p->Documento(), "123");
    EXPECT_EQ(p->Renda()->toXml(), "10.5");
    // The rest is there for the caller, in the order it came.
    const auto& open = p->openContent();
    ASSERT_EQ(open.size(), 4);
    EXPECT_EQ(open[0].after, -1);
    EXPECT_TRUE(open[0].xml.contains(QString::fromUtf8(">Zé</a:Apelido>")))
        << open[0].xml.toStdString();
    EXPECT_EQ(open[1].after, 0);
    EXPECT_TRUE(open[1].xml.contains(QString::fromUtf8("não é o declarado")));
    EXPECT_EQ(open[2].after, 1);
    EXPECT_TRUE(open[2].xml.contains("A &amp; B")) << open[2].xml.toStdString();
    EXPECT_EQ(open[3].after, 3);

    // Sent again: the same elements in the same places.
    const QByteArray again = serializeObject(p, kCarga, "P");
    EXPECT_EQ(names(again), names(xml)) << again.data();
    EXPECT_TRUE(has(again, "b:tipo=\"x\"")) << again.data();
    std::unique_ptr<TRemotable> back(readObject(again, Pessoa::info));
    EXPECT_TRUE(equalObjects(p, back.get()));
}

TEST(OpenContent, ATypeWhoseMembersAreNotListedKeepsAllItHolds) {
    FixtureUnit unit;
    const QByteArray xml = "<a:A xmlns:a=\"" + kCarga +
                           "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">"
                           "<a:Codigo>1</a:Codigo><a:Itens><a:Item i:nil=\"true\"/></a:Itens>"
                           "<a:Codigo>2</a:Codigo></a:A>";
    std::unique_ptr<TRemotable> o(readObject(xml, Aberto::info));
    ASSERT_EQ(o->openContent().size(), 3);
    EXPECT_EQ(names(serializeObject(o.get(), kCarga, "A")), names(xml));
    // Inside a declared type, as a member.
    Embrulho e;
    EXPECT_NO_THROW(delete readObject("<a:E xmlns:a=\"" + kCarga +
                                          "\"><a:Conteudo><a:Novo>1</a:Novo><a:Codigo>4</a:Codigo>"
                                          "</a:Conteudo></a:E>",
                                      Embrulho::info));
}

struct UnsafeCase {
    const char* what;
    QByteArray xml;
    ReaderLimits limits;
};

TEST(OpenContent, WhatIsUnsafeInsideAnUndeclaredElementIsStillRefused) {
    FixtureUnit unit;
    ReaderLimits shallow;
    shallow.maxDepth = 4;
    ReaderLimits small;
    small.maxDocument = 200;
    QByteArray deep;
    for (int i = 0; i < 6; ++i)
        deep = "<a:n>" + deep + "</a:n>";
    const UnsafeCase cases[] = {
        {"entity reference", pessoa("<a:Novo>&ext;</a:Novo>"), {}},
        {"too deep", pessoa("<a:Novo>" + deep + "</a:Novo>"), shallow},
        {"too large", pessoa("<a:Novo>" + QByteArray(300, 'x') + "</a:Novo>"), small},
        {"wrong type of a declared member", pessoa("<a:Novo/><a:Renda>dez</a:Renda>"), {}},
        {"malformed", pessoa("<a:Novo><b></a:Novo>"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(delete readObject(c.xml, Pessoa::info, c.limits), SoapError);
    }
    const QByteArray dtd = "<!DOCTYPE a:P [<!ENTITY x \"y\">]>" + pessoa("<a:Novo>&x;</a:Novo>");
    EXPECT_THROW(delete readObject(dtd, Pessoa::info), SoapError);
}

// A 30 MB base64 document, the answer of the MD-e service's data provider.
TEST(LargeAnswers, A30MegabyteBase64DocumentIsRead) {
    zelta::services::servicesLoad();
    const auto iface = *InvRegistry::instance().find(&zelta::services::WS_MDE::IJWP_info);
    const OperationInfo& op = *iface.operation("AS_DataRequest");
    QByteArray data(30 * 1024 * 1024 / 4 * 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 9));
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
        "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><s:Body><n:AS_DataRequestResponse "
        "xmlns:n=\"urn:U_JWP-IJWP\"><return xsi:type=\"xsd:base64Binary\">" +
        data.toBase64(QByteArray::Base64Encoding) +
        "</return></n:AS_DataRequestResponse></s:Body></s:Envelope>";
    TVariant result;
    readResponse(xml, iface, op, &result, nullptr);
    zelta::services::servicesUnload();
    ASSERT_EQ(result.type(), TVariant::Type::Bytes);
    EXPECT_EQ(result.bytes().size(), data.size());
    EXPECT_TRUE(result.bytes() == data);

    // A broken character deep inside is found.
    QByteArray broken = xml;
    broken[broken.size() / 2] = '*';
    zelta::services::servicesLoad();
    EXPECT_THROW(readResponse(broken, iface, op, &result, nullptr), SoapError);
    zelta::services::servicesUnload();
}

} // namespace
