// Values on the wire and back: nil both ways, values of any type, lists of
// enumerations, literals outside ASCII, texts XML cannot carry, members
// that are all required, and what the transport says of the charset.
#include "SoapTestSupport.h"
#include "platform/soap/Proxy.h"
#include "platform/soap/Reader.h"
#include "platform/soap/Serializer.h"

#include <gtest/gtest.h>
#include <memory>

using namespace zelta::soap;
using namespace zelta::services::SoapFixture;
using zelta::soap::test::FixtureUnit;
using zelta::soap::test::has;

namespace {

// The namespace every object in these tests is written in, as element X.
const char* const kCargaNs = "http://schemas.datacontract.org/2004/07/"
                             "Dominio.ObjetosDeValor.WebService.Carga";

// Writes the object as element X, optionally hands the written XML to the caller, and reads it
// back with T's class table. The caller owns the returned object, and the cast assumes readObject
// builds a T.
template <class T> std::unique_ptr<T> roundTrip(const T& o, QByteArray* xml = nullptr) {
    const QByteArray written = serializeObject(&o, kCargaNs, "X");
    if (xml) *xml = written;
    return std::unique_ptr<T>(static_cast<T*>(readObject(written, T::info)));
}

// Wraps hand-written members in the same X element that roundTrip writes. Binding i to the schema
// instance namespace lets inputs say i:nil.
QByteArray element(const QByteArray& members) {
    return "<a:X xmlns:a=\"" + QByteArray(kCargaNs) +
           "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">" + members + "</a:X>";
}

TEST(Nil, NullableValuesTextsAndDatesGoAsNilAndComeBackNull) {
    // Keeps the fixture unit registered for this test; its destructor unregisters it at the end of
    // the scope.
    FixtureUnit unit;
    FreteRota f;
    f.setConta(std::nullopt);
    f.setAtivo(std::nullopt);
    f.setQuantidade(std::nullopt);
    f.setQuando(nullptr);
    f.setNome(QString()); // a nil text
    QByteArray xml;
    auto back = roundTrip(f, &xml);
    // The check expects the nil attribute, with the xsi prefix, to come right after each member's
    // name.
    for (const char* name : {"Conta", "Ativo", "Quantidade", "Quando", "Nome"})
        EXPECT_TRUE(has(xml, (QByteArray(name) + " xsi:nil=\"true\"").constData())) << name << "\n"
                                                                                    << xml.data();
    // Conta reads back as specified even though it is null: a nil member counts as present.
    EXPECT_TRUE(back->Conta_Specified());
    EXPECT_EQ(back->Conta(), std::nullopt);
    EXPECT_EQ(back->Ativo(), std::nullopt);
    EXPECT_EQ(back->Quantidade(), std::nullopt);
    EXPECT_EQ(back->Quando(), nullptr);
    EXPECT_TRUE(back->Nome().isNull());
    EXPECT_TRUE(equalObjects(&f, back.get()));

    // A nil read is re-sent as nil, never as the type's default.
    const QByteArray again = serializeObject(back.get(), kCargaNs, "X");
    EXPECT_TRUE(has(again, "Quantidade xsi:nil=\"true\"")) << again.data();
    // No ">0<" anywhere means no null member fell back to zero.
    EXPECT_FALSE(has(again, ">0<"));

    // Values and an empty text are not nil.
    f.setConta(TipoContaBanco::Nenhum);
    f.setAtivo(false);
    f.setQuantidade(0);
    f.setNome(QStringLiteral(""));
    back = roundTrip(f, &xml);
    EXPECT_EQ(back->Conta(), TipoContaBanco::Nenhum);
    EXPECT_EQ(back->Ativo(), false);
    EXPECT_EQ(back->Quantidade(), 0);
    EXPECT_FALSE(back->Nome().isNull());
    EXPECT_TRUE(back->Nome().isEmpty());
}

TEST(Nil, OnAValueThatCannotBeNilIsRefused) {
    FixtureUnit unit;
    // Fixo may not be nil, so a nil on it must throw, and the message must name the member.
    const QByteArray xml = element("<a:Fixo i:nil=\"true\"/>");
    try {
        delete readObject(xml, FreteRota::info);
        FAIL() << "accepted";
    } catch (const SoapError& e) {
        EXPECT_TRUE(e.message().contains("Fixo")) << e.message().toStdString();
    }
    // One read from a service: nil where the value may be nil.
    std::unique_ptr<TRemotable> o(readObject(
        element("<a:Ativo i:nil=\"1\"/><a:Nome i:nil=\"true\"/><a:Quantidade>5</a:Quantidade>"),
        FreteRota::info));
    // Ativo's nil is written as "1", which also counts as nil, and the read still marks Ativo as
    // specified.
    auto* f = static_cast<FreteRota*>(o.get());
    EXPECT_TRUE(f->Ativo_Specified());
    EXPECT_EQ(f->Ativo(), std::nullopt);
    EXPECT_TRUE(f->Nome().isNull());
    EXPECT_EQ(f->Quantidade(), 5);
}

// Enumeration lists and single enumerations are written by their literals. Each list item is an
// element named after its enumeration, DiaSemana.
TEST(EnumerationLists, WrittenAndReadAsTheirLiteralsUtf8Included) {
    FixtureUnit unit;
    FreteRota f;
    f.setDias({DiaSemana::Segunda, DiaSemana::Terca, DiaSemana::Domingo});
    f.setConta(TipoContaBanco::Poupanca);
    QByteArray xml;
    auto back = roundTrip(f, &xml);
    EXPECT_TRUE(has(xml, ":DiaSemana>Segunda</")) << xml.data();
    EXPECT_TRUE(has(xml, ":DiaSemana>Domingo</"));
    EXPECT_TRUE(has(xml, ">Poupan\xc3\xa7"
                         "a<"))
        << xml.data(); // UTF-8, not Latin-1 of UTF-8
    EXPECT_EQ(back->Dias(),
              (QList<DiaSemana>{DiaSemana::Segunda, DiaSemana::Terca, DiaSemana::Domingo}));
    EXPECT_EQ(back->Conta(), TipoContaBanco::Poupanca);
    // A literal of another enumeration is refused.
    EXPECT_THROW(delete readObject(element("<a:Dias><a:DiaSemana>Todos</a:DiaSemana></a:Dias>"),
                                   FreteRota::info),
                 SoapError);
}

// One any-type value, and the piece of XML it must be written as.
struct VariantCase {
    const char* what;
    TVariant value;
    const char* written; // part of the XML it is written as
};

TEST(AnyType, EachKindIsWrittenWithItsTypeAndReadBackByIt) {
    FixtureUnit unit;
    // The object case carries a Pessoa whose name is outside ASCII.
    auto* pessoa = new Pessoa();
    pessoa->setNome(QStringLiteral("Zoë"));
    // The fraction .5 must come back written as .500, with the -03:00 offset kept.
    std::unique_ptr<TXSDateTime> when(TXSDateTime::fromXml("2026-12-15T08:30:00.5-03:00"));
    // Each kind must keep its own type. 9007199254740993 is 2^53 + 1, which a double cannot hold
    // exactly, so it must travel as a long. The decimal keeps its trailing zeros, and the text's
    // <, & and > are escaped.
    const VariantCase cases[] = {
        {"text", TVariant(QStringLiteral("ação <&>")),
         "string\">a\xc3\xa7\xc3\xa3o &lt;&amp;&gt;<"},
        {"int", TVariant(-5), ":int\">-5<"},
        {"long", TVariant(qint64(9007199254740993LL)), ":long\">9007199254740993<"},
        {"short", TVariant(qint16(-3)), ":short\">-3<"},
        {"unsignedByte", TVariant(quint8(255)), ":unsignedByte\">255<"},
        {"boolean", TVariant(true), ":boolean\">true<"},
        {"double", TVariant(0.25), ":double\">0.25<"},
        {"decimal", TVariant::decimal("-10.500"), ":decimal\">-10.500<"},
        {"dateTime", TVariant::dateTime(*when), ":dateTime\">2026-12-15T08:30:00.500-03:00<"},
        {"bytes", TVariant(QByteArray("\0\1\xff", 3)), ":base64Binary\">AAH/<"},
        {"object", TVariant::object(pessoa), ":Pessoa\""},
        {"list", TVariant(QList<TVariant>{TVariant(1), TVariant(), TVariant(QStringLiteral("x"))}),
         ":ArrayOfanyType\""},
        {"nil", TVariant(), "rotaSemFrete xsi:nil=\"true\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreteRota f;
        f.setrotaSemFrete(c.value);
        QByteArray xml;
        auto back = roundTrip(f, &xml);
        EXPECT_TRUE(has(xml, c.written)) << xml.data();
        // The type must match as well as the value, so an int never comes back as a long.
        EXPECT_EQ(back->rotaSemFrete().type(), c.value.type());
        EXPECT_TRUE(back->rotaSemFrete() == c.value) << xml.data();
    }
}

// A member as another service writes it, the type it must read as, and the form it is written back
// in.
struct ForeignCase {
    const char* what;
    QByteArray xml; // the member as another service writes it
    TVariant::Type type;
    QString text;            // the text it reads as, when it is text
    const char* writtenBack; // part of what it is written back as
};

TEST(AnyType, ForeignFormsAreReadAndUnknownTypesKeptWhole) {
    FixtureUnit unit;
    // Binds x to the schema namespace for the gYear case.
    const QByteArray xsd = " xmlns:x=\"http://www.w3.org/2001/XMLSchema\"";
    // The 1999 schema string and the SOAP encoding base64 are read as current types. A WCF array
    // of texts becomes a list. A type not known here, and untyped elements, are kept as raw XML.
    const ForeignCase cases[] = {
        {"untyped text", "<a:tabelas>livre</a:tabelas>", TVariant::Type::String, "livre",
         "string\">livre<"},
        {"1999 schema string",
         "<a:tabelas i:type=\"o:string\" "
         "xmlns:o=\"http://www.w3.org/1999/XMLSchema\">v</a:tabelas>",
         TVariant::Type::String, "v", "string\">v<"},
        {"SOAP-ENC base64",
         "<a:tabelas i:type=\"e:base64\" xmlns:e=\"http://schemas.xmlsoap.org/soap/encoding/\">"
         "QUJD</a:tabelas>",
         TVariant::Type::Bytes, "", "base64Binary\">QUJD<"},
        {"WCF list of texts",
         "<a:tabelas i:type=\"b:ArrayOfstring\" xmlns:b=\"http://schemas.microsoft.com/2003/10/"
         "Serialization/Arrays\"><b:string>um</b:string><b:string>dois</b:string></a:tabelas>",
         TVariant::Type::Array, "", "string\">dois<"},
        {"a type this side does not know",
         "<a:tabelas i:type=\"x:gYear\"" + xsd + ">2026</a:tabelas>", TVariant::Type::Xml, "",
         "i:type=\"x:gYear\">2026<"},
        {"untyped elements", "<a:tabelas><z:k xmlns:z=\"urn:z\">1</z:k></a:tabelas>",
         TVariant::Type::Xml, "", "<z:k xmlns:z=\"urn:z\">1</z:k>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TRemotable> o(readObject(element(c.xml), FreteRota::info));
        const TVariant& v = static_cast<FreteRota*>(o.get())->tabelas();
        EXPECT_EQ(v.type(), c.type);
        // Only the text cases give an expected text; the others leave it empty.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(v.text(), c.text);
        }
        // Whatever was read goes back in the same form.
        const QByteArray again = serializeObject(o.get(), kCargaNs, "X");
        EXPECT_TRUE(has(again, c.writtenBack)) << again.data();
        // Reading the written form again gives the same type, so the form stays stable over more
        // than one trip.
        std::unique_ptr<TRemotable> o2(readObject(again, FreteRota::info));
        EXPECT_EQ(static_cast<FreteRota*>(o2.get())->tabelas().type(), c.type);
    }
    // cases[2] is the base64 case, whose bytes must equal "ABC"; cases[3] is the list of two
    // texts.
    std::unique_ptr<TRemotable> b(readObject(element(cases[2].xml), FreteRota::info));
    EXPECT_EQ(static_cast<FreteRota*>(b.get())->tabelas().bytes(), "ABC");
    std::unique_ptr<TRemotable> l(readObject(element(cases[3].xml), FreteRota::info));
    const auto& items = static_cast<FreteRota*>(l.get())->tabelas().items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].text(), "dois");
}

// On an RPC operation, the any-type parameters are written SOAP-encoded with their types. The
// answer writes the in-out and output values back through the same pointers.
TEST(AnyType, RpcParametersGoInAndComeBackOut) {
    FixtureUnit unit;
    const auto iface = *InvRegistry::instance().find(&IVariantRpc_info);
    TVariant dado(QList<TVariant>{TVariant(7), TVariant::decimal("1.50")});
    TVariant volta(QStringLiteral("ida"));
    int total = 0;
    // The pointers follow the order of the operation's parameters: dado, volta, total.
    void* args[] = {&dado, &volta, &total};
    const QByteArray request = serializeRequest(iface, IVariantRpc_info.operations[0], args);
    // The list holds two items, so the array type reads anyType[2].
    EXPECT_TRUE(has(request, "soapenc:arrayType=\"xsd:anyType[2]\"")) << request.data();
    EXPECT_TRUE(has(request, "<item xsi:type=\"xsd:int\">7</item>"));
    EXPECT_TRUE(has(request, "<volta xsi:type=\"xsd:string\">ida</volta>"));
    EXPECT_FALSE(has(request, "<total")); // an output parameter is not sent

    const QByteArray answer =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><s:Body><n:VariarResponse "
        "xmlns:n=\"urn:FixtureRpc\"><return xsi:type=\"xsd:dateTime\">2026-01-02T03:04:05Z</return>"
        "<volta xsi:nil=\"true\"/><total xsi:type=\"xsd:int\">3</total></n:VariarResponse>"
        "</s:Body></s:Envelope>";
    TVariant result;
    // result receives the return element, while volta and total are written through args.
    readResponse(answer, iface, IVariantRpc_info.operations[0], &result, args);
    ASSERT_EQ(result.type(), TVariant::Type::DateTime);
    EXPECT_EQ(result.asDateTime()->toXml(), "2026-01-02T03:04:05Z");
    EXPECT_TRUE(volta.isNull()); // nil came back: the in-out value is now null
    EXPECT_EQ(total, 3);
}

// A text that may not be written, and the code point the error must name.
struct BadText {
    const char* what;
    QString text;
    const char* says;
};

TEST(Texts, CharactersXmlCannotCarryAreRefusedNamingTheMember) {
    FixtureUnit unit;
    // Control characters other than tab, CR and LF, plus NUL, a lone surrogate and U+FFFF, all
    // fall outside the characters XML allows.
    const BadText cases[] = {
        {"control character", QStringLiteral("a\x01z"), "U+0001"},
        {"vertical tab", QStringLiteral("a\vz"), "U+000B"},
        {"NUL", QString(QChar(0)), "U+0000"},
        {"lone surrogate", QString(QChar(0xD800)), "U+D800"},
        {"not a character", QString(QChar(0xFFFF)), "U+FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pessoa p;
        p.setNome(c.text);
        try {
            serializeObject(&p, kCargaNs, "X");
            ADD_FAILURE() << "written";
        } catch (const SoapError& e) {
            // The message names the member as class and member, Pessoa.Nome.
            EXPECT_TRUE(e.message().contains("Pessoa.Nome")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.says)) << e.message().toStdString();
        }
    }
    // Carriage returns, tabs and characters beyond the basic plane survive.
    Pessoa p;
    // The name mixes CR LF, a lone CR, a tab and a character beyond the basic plane.
    p.setNome(QString::fromUtf8("linha\r\noutra\rfim\t😀"));
    QByteArray xml;
    auto back = roundTrip(p, &xml);
    // An XML reader's line-end handling turns a raw CR into LF, so the CR must be written as &#13;
    // to come back unchanged.
    EXPECT_TRUE(has(xml, "&#13;")) << xml.data();
    EXPECT_EQ(back->Nome(), p.Nome());
}

TEST(RequiredMembers, AreAllWrittenNullObjectsAndTextsAsNil) {
    FixtureUnit unit;
    // With nothing set, Referencia and Conteudo go as nil, Modo as 0 and Tipo as its literal
    // Aberta, while Quando is left out.
    Reserva r; // nothing set
    QByteArray xml;
    auto back = roundTrip(r, &xml);
    EXPECT_TRUE(has(xml, "Referencia xsi:nil=\"true\"")) << xml.data();
    EXPECT_TRUE(has(xml, ":Modo>0</"));
    EXPECT_TRUE(has(xml, ":Tipo>Aberta</"));
    EXPECT_TRUE(has(xml, "Conteudo xsi:nil=\"true\""));
    // A value that may not be nil and was never set has nothing to say.
    EXPECT_FALSE(has(xml, "Quando"));
    EXPECT_TRUE(equalObjects(&r, back.get()));
    // The flags behind it: required, text and objects nillable, values not.
    const auto* m = Reserva::info.members;
    EXPECT_EQ(m[0].flags, Nillable);
    EXPECT_EQ(m[1].flags, 0);
    EXPECT_EQ(m[3].flags, Nillable);
    EXPECT_EQ(m[0].specified, nullptr);
}

TEST(Charset, TheTransportsCharsetReadsADocumentThatNamesNone) {
    FixtureUnit unit;
    const auto iface = *InvRegistry::instance().find(&ICargas_info);
    // The envelope carries no encoding declaration, and its Mensagem text is Latin-1 bytes that
    // are not valid UTF-8.
    const QByteArray latin1 =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<ConfirmarResponse xmlns=\"http://tempuri.org/\"><ConfirmarResult xmlns:a=\"http://"
        "schemas.datacontract.org/2004/07/SGT.WebService\"><a:Mensagem>a\xe7\xe3o</a:Mensagem>"
        "</ConfirmarResult></ConfirmarResponse></s:Body></s:Envelope>";
    // Reads the envelope with the given transport charset through operation 1 of ICargas, and
    // returns the message. The unique_ptr owns the object read.
    auto read = [&](const QByteArray& xml, const QByteArray& charset) {
        TRemotable* r = nullptr;
        readResponse(xml, iface, ICargas_info.operations[1], &r, nullptr, {}, charset);
        std::unique_ptr<RetornoOfboolean2> o(static_cast<RetornoOfboolean2*>(r));
        return o->Mensagem();
    };
    EXPECT_EQ(read(latin1, "ISO-8859-1"), QString::fromUtf8("ação"));
    // Charset names match regardless of case.
    EXPECT_EQ(read(latin1, "iso-8859-1"), QString::fromUtf8("ação"));
    // charsetOf takes the charset parameter out of a Content-Type value and removes its quotes.
    EXPECT_EQ(charsetOf("text/xml; charset=\"ISO-8859-1\""), "ISO-8859-1");
    // Without the charset the same bytes are not UTF-8: refused, not guessed.
    EXPECT_THROW(read(latin1, {}), SoapError);
    // An unknown charset name is refused in the same way as a missing one.
    EXPECT_THROW(read(latin1, "x-no-such-charset"), SoapError);
    // A document that names its own encoding is read in it.
    const QByteArray declared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latin1;
    // The declaration inside the document takes precedence over the transport's utf-8.
    EXPECT_EQ(read(declared, "utf-8"), QString::fromUtf8("ação"));
}

} // namespace
