// The type-class pattern: specified flags, ownership and the order in which
// a type object releases what it owns; the class-name suffix rule.
#include "SoapTestSupport.h"
#include "platform/soap/Serializer.h"

#include <gtest/gtest.h>

using namespace zelta::soap;
using namespace zelta::services::SoapFixture;
using zelta::soap::test::FixtureUnit;

namespace {

// Records the order in which objects go.
QStringList g_released;

// A Pessoa that appends its tag to g_released when destroyed, so tests can see which owned objects
// were released and in what order.
class TracedPessoa : public Pessoa {
public:
    explicit TracedPessoa(QString tag) : m_tag(std::move(tag)) {}
    ~TracedPessoa() override { g_released << m_tag; }

private:
    QString m_tag;
};

// Records "dateTime" on release, which shows a date-time member being released when it is replaced
// by null.
class TracedDateTime : public TXSDateTime {
public:
    ~TracedDateTime() override { g_released << "dateTime"; }
};

class TracedDecimal : public TXSDecimal {
public:
    // Built from the text "1.5", since TXSDecimal takes its value as text in the constructor.
    TracedDecimal() : TXSDecimal(QStringLiteral("1.5")) {}
    ~TracedDecimal() override { g_released << "decimal"; }
};

TEST(TypeClass, CreatedEmptyWithEveryFlagFalse) {
    RetornoOfboolean2 r;
    EXPECT_EQ(r.CodigoMensagem(), 0);
    EXPECT_TRUE(r.Mensagem().isEmpty());
    EXPECT_FALSE(r.Objeto());
    // Every member's Specified flag starts false, so a fresh object writes no members.
    for (bool flag : {r.CodigoMensagem_Specified(), r.DataRetorno_Specified(),
                      r.Mensagem_Specified(), r.Objeto_Specified(), r.Status_Specified()})
        EXPECT_FALSE(flag);
    Protocolos p;
    EXPECT_EQ(p.Destinatario(), nullptr); // never set: null, and destroying it does nothing
}

TEST(TypeClass, SettingTheTypesDefaultStillMarksTheMemberSpecified) {
    RetornoOfboolean2 r;
    r.setObjeto(false);
    r.setCodigoMensagem(0);
    r.setMensagem(QString());
    // The values set above equal the defaults yet still set their flags; only Status, never set,
    // stays unspecified.
    EXPECT_TRUE(r.Objeto_Specified());
    EXPECT_TRUE(r.CodigoMensagem_Specified());
    EXPECT_TRUE(r.Mensagem_Specified());
    EXPECT_FALSE(r.Status_Specified());
}

TEST(TypeClass, ReleasesObjectArraysFirstThenObjectMembersInMemberOrder) {
    g_released.clear();
    {
        Dono dono;
        // Chefe is set before the array but released after it, so release order follows the kind
        // of member, not the order of the setters.
        dono.setChefe(new TracedPessoa("chefe")); // an object member before the array
        // The two null slots among the elements check that release skips them.
        dono.setEquipe({new TracedPessoa("a"), nullptr, new TracedPessoa("b"), nullptr});
        auto* valor = new TracedDecimal();
        dono.setValor(valor);
    }
    // Null slots are skipped; the array's elements go first to last, then
    // the object members and wrappers in member order.
    EXPECT_EQ(g_released, QStringList({"a", "b", "chefe", "decimal"}));
}

TEST(TypeClass, OwnerReleasesTheWholeTreeOnce) {
    g_released.clear();
    {
        // Deleting the page releases its items, and each Protocolos then releases its own members,
        // Destinatario before Remetente.
        auto* pagina = new PaginacaoOfProtocolosVQbIXuKl2();
        auto* p1 = new Protocolos();
        p1->setDestinatario(new TracedPessoa("dest1"));
        p1->setRemetente(new TracedPessoa("rem1"));
        auto* p2 = new Protocolos();
        p2->setRemetente(new TracedPessoa("rem2"));
        pagina->setItens({p1, p2});
        delete pagina;
    }
    // p2 has no Destinatario, so only three tags appear, each exactly once.
    EXPECT_EQ(g_released, QStringList({"dest1", "rem1", "rem2"}));
}

TEST(TypeClass, ReplacingAnObjectMemberReleasesThePreviousOne) {
    // Keeping the old object alive with nothing pointing at it would only
    // leak it; setting the same object again keeps it.
    g_released.clear();
    Protocolos p;
    auto* first = new TracedPessoa("first");
    p.setDestinatario(first);
    // Setting the object already held releases nothing; releasing it here would leave the member
    // pointing at a destroyed object.
    p.setDestinatario(first);
    EXPECT_TRUE(g_released.isEmpty());
    p.setDestinatario(new TracedPessoa("second"));
    EXPECT_EQ(g_released, QStringList({"first"}));
    auto* when = new TracedDateTime();
    Pessoa pessoa;
    pessoa.setNascimento(when);
    // Replacing with null releases the old value and still counts as setting the member.
    pessoa.setNascimento(nullptr);
    EXPECT_EQ(g_released.last(), "dateTime");
    EXPECT_TRUE(pessoa.Nascimento_Specified());
}

TEST(TypeClass, NamesFollowTheSuffixRule) {
    // A type whose name its element class took gets the next free suffix;
    // the same name in two namespaces takes two more.
    EXPECT_STREQ(RetornoOfboolean2::info.className, "RetornoOfboolean2");
    EXPECT_STREQ(RetornoOfboolean::info.className, "RetornoOfboolean");
    EXPECT_STREQ(Carga3::info.xmlName, "Carga");
    EXPECT_STREQ(Carga4::info.xmlName, "Carga");
    // Each element class derives from the type class that has its XML name: Carga from Carga3,
    // Carga2 from Carga4.
    EXPECT_EQ(Carga::info.base, &Carga3::info);
    EXPECT_EQ(Carga2::info.base, &Carga4::info);
    // FixtureUnit keeps the fixture's unit registered while it lives, so the registry can answer
    // namespaces.
    FixtureUnit unit;
    auto& rc = RemClassRegistry::instance();
    EXPECT_EQ(rc.namespaceOf(&Carga3::info),
              QString(kWcfDataContractNs) + "Dominio.ObjetosDeValor.WebService.Carga.Resumo");
    EXPECT_EQ(rc.namespaceOf(&Carga4::info),
              QString(kWcfDataContractNs) + "Dominio.ObjetosDeValor.WebService.Carga");
    EXPECT_EQ(rc.namespaceOf(&ArrayOfint_info), QString(kWcfArraysNs));
}

TEST(TypeClass, DeepEqualityComparesFlagsAndValues) {
    Pessoa a, b;
    EXPECT_TRUE(equalObjects(&a, &b));
    a.setNome("");
    EXPECT_FALSE(equalObjects(&a, &b)); // set to empty is not never set
    b.setNome("");
    a.setRenda(new TXSDecimal("10.50"));
    b.setRenda(new TXSDecimal("10.50"));
    EXPECT_TRUE(equalObjects(&a, &b));
    // "10.5" and "10.50" are the same number but different text, and the text is what gets
    // compared.
    b.setRenda(new TXSDecimal("10.5"));
    EXPECT_FALSE(equalObjects(&a, &b)); // the exact text is the value
}

struct DateCase {
    const char* text;
    bool valid;
    const char* back; // written form, when valid
};

TEST(ValueWrappers, DateTimeAndDecimalKeepTheirExactText) {
    // Each row gives the input text, whether parsing must succeed, and the expected written form.
    // Seven fractional digits are cut to three, 24:00:00 rolls over to the next day's midnight,
    // and offsets past 14 hours are refused. A leading zero in the year is dropped, and
    // surrounding spaces are trimmed.
    const DateCase dates[] = {
        {"2026-12-15T08:30:00", true, "2026-12-15T08:30:00"},
        {"2026-12-15T08:30:00Z", true, "2026-12-15T08:30:00Z"},
        {"2026-12-15T08:30:00.250-03:00", true, "2026-12-15T08:30:00.250-03:00"},
        {"2026-12-15T08:30:00.1234567+05:30", true, "2026-12-15T08:30:00.123+05:30"},
        {"2026-02-30T08:30:00", false, nullptr},
        {"2026-12-15 08:30:00", false, nullptr},
        {"15/12/2026", false, nullptr},
        {"2026-12-15T08:30:00+15:00", false, nullptr},
        {" 2026-12-15T08:30:00.5 ", true, "2026-12-15T08:30:00.500"},
        {"02026-12-15T08:30:00", true, "2026-12-15T08:30:00"},
        {"2026-12-15T24:00:00", true, "2026-12-16T00:00:00"},
        {"2026-12-15T24:00:01", false, nullptr},
        {"2026-12-15T08:30:00.", false, nullptr},
        {"2026-12-15T08:30:00+05", false, nullptr},
        {"2026-12-15T08:30", false, nullptr},
        {"026-12-15T08:30:00", false, nullptr},
        {"99999999999-01-01T00:00:00", false, nullptr},
        {"2026-12-15T08:30:00Z ", true, "2026-12-15T08:30:00Z"},
        {"2026-12-15T08:30:00ZZ", false, nullptr},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.text);
        if (!c.valid) {
            // fromXml throws SoapError on bad text; the delete only matters if it wrongly returns
            // an object.
            EXPECT_THROW(delete TXSDateTime::fromXml(c.text), SoapError);
            continue;
        }
        std::unique_ptr<TXSDateTime> d(TXSDateTime::fromXml(c.text));
        EXPECT_EQ(d->toXml(), c.back);
    }
    std::unique_ptr<TXSDateTime> z(TXSDateTime::fromXml("2026-12-15T08:30:00-03:00"));
    // 08:30 at offset -03:00 is 11:30 UTC, which shows the offset is applied, not discarded.
    EXPECT_EQ(z->asDateTime().toUTC().time(), QTime(11, 30));

    // Valid decimals come back exactly as written, including the sign, a missing integer part and
    // long fractions.
    for (const char* ok : {"0", "-1.50", "+.5", "12345678901234567890.000000001"})
        EXPECT_EQ(TXSDecimal(ok).toXml(), QString(ok));
    // Surrounding spaces are trimmed, but the trailing point is kept.
    EXPECT_EQ(TXSDecimal(" 7. ").toXml(), "7.");
    // Exponents, commas, repeated signs or points, and lone signs or points are all refused.
    for (const char* bad : {"", "1e5", "1,5", "abc", "1.2.3", "--1", ".", "+", " . ", "1 2"})
        EXPECT_THROW(TXSDecimal{QString(bad)}, SoapError) << bad;
    // 2.5 is exact in binary, so the shortest text is written.
    std::unique_ptr<TXSDecimal> d(TXSDecimal::fromDouble(2.5));
    EXPECT_EQ(d->toXml(), "2.5");
}

} // namespace
