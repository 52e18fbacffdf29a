/*
 * Implements the value wrappers, the anyType variant and the description-driven helpers that type
 * objects rely on. TXSDateTime and TXSDecimal read and write the XML forms of dateTime and decimal
 * by hand. TVariant holds one value of any kind and owns its object, wrapper or item list,
 * deep-copying them through cloneObject. releaseMembers, equalObjects and cloneObject reach each
 * member through MemberInfo::field as its ClassInfo describes it, so they work for any registered
 * class without per-class code. Undeclared elements kept as open content take part in both
 * comparison and copying.
 */
#include "platform/soap/Remotable.h"

#include <limits>
#include <utility>

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace zelta::soap {

// The base error message joins code and text with a colon, so a handler that only catches
// SoapError still sees "code: text"; the three parts also stay available on their own.
SoapFault::SoapFault(QString code, QString text, QString detail)
    : SoapError(QStringLiteral("%1: %2").arg(code, text)), m_code(std::move(code)),
      m_text(std::move(text)), m_detail(std::move(detail)) {}

namespace {
// Where a value's text starts and ends once the blanks around it (which the
// schema allows) are left out.
std::pair<qsizetype, qsizetype> withoutBlanks(const QString& text) {
    // Returns a half-open range [start, end): leading blanks move the start forward and trailing
    // blanks pull the end back. For "  12 " it gives {2, 4}. An empty or all-blank text gives
    // equal bounds, which the callers reject because no digit lies between them.
    const QChar* p = text.constData();
    qsizetype i = 0;
    qsizetype n = text.size();
    while (i < n && p[i].isSpace())
        ++i;
    while (n > i && p[n - 1].isSpace())
        --n;
    return {i, n};
}
} // namespace

// ---------------------------------------------------------------- dateTime

TXSDateTime::TXSDateTime(const QDateTime& value) : date(value.date()), time(value.time()) {
    // Only a UTC or fixed-offset value carries a zone across; a local-time or named-zone value
    // leaves offsetSeconds empty and is written back unzoned.
    if (value.timeSpec() == Qt::UTC)
        offsetSeconds = 0;
    else if (value.timeSpec() == Qt::OffsetFromUTC)
        offsetSeconds = value.offsetFromUtc();
}

TXSDateTime* TXSDateTime::fromXml(const QString& text) {
    // [-]YYYY-MM-DDThh:mm:ss[.f...][Z|(+|-)hh:mm], blanks around allowed;
    // read by hand: answers carry thousands of them.
    auto invalid = [&] {
        // Builds the error rather than throwing it, so each failing check can say throw invalid();
        // the quoted text is cut to 64 characters.
        return SoapError(QStringLiteral("Valor de data/hora inválido: \"%1\"").arg(text.left(64)));
    };
    const QChar* p = text.constData();
    // Parsing runs over the trimmed range [i, n). i is the read position shared by every lambda
    // below, and n is the end that isDigit never passes.
    auto [i, n] = withoutBlanks(text);
    auto isDigit = [&](qsizetype at) {
        return at < n && p[at].unicode() >= u'0' && p[at].unicode() <= u'9';
    };
    auto literal = [&](char16_t c) {
        if (i >= n || p[i].unicode() != c) return false;
        ++i;
        return true;
    };
    // Reads exactly two digits and advances, so each field must be zero-padded: "7" for a month
    // fails while "07" gives 7.
    auto twoDigits = [&](int& out) {
        if (!isDigit(i) || !isDigit(i + 1)) return false;
        out = (p[i].unicode() - u'0') * 10 + (p[i + 1].unicode() - u'0');
        i += 2;
        return true;
    };
    // The sign is taken before the year so that yearStart marks its first digit. The year then
    // needs at least four digits and may have more up to the int range, which the loop checks
    // digit by digit so the qint64 accumulator cannot overflow.
    const bool negative = literal(u'-');
    const qsizetype yearStart = i;
    qint64 year = 0;
    while (isDigit(i)) {
        year = year * 10 + (p[i].unicode() - u'0');
        if (year > std::numeric_limits<int>::max()) throw invalid();
        ++i;
    }
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (i - yearStart < 4 || !literal(u'-') || !twoDigits(month) || !literal(u'-') ||
        !twoDigits(day) || !literal(u'T') || !twoDigits(hour) || !literal(u':') ||
        !twoDigits(minute) || !literal(u':') || !twoDigits(second))
        throw invalid();
    int ms = 0;
    // Only the first three digits count, and a shorter fraction is scaled up: ".5" gives 5, then
    // 50, then 500 ms; ".1234" gives 123 ms, with the 4 read but ignored. A point with no digit
    // after it is refused.
    if (literal(u'.')) {
        // Fractions beyond milliseconds are cut, as QTime keeps no more.
        if (!isDigit(i)) throw invalid();
        int places = 0;
        for (; isDigit(i); ++i)
            if (places < 3) ms = ms * 10 + (p[i].unicode() - u'0'), ++places;
        for (; places < 3; ++places)
            ms *= 10;
    }
    std::optional<int> offset;
    QString badZone;
    if (literal(u'Z')) {
        offset = 0;
    } else if (i < n && (p[i] == QLatin1Char('+') || p[i] == QLatin1Char('-'))) {
        // zoneStart keeps the sign's position, which is read again to choose the sign and to quote
        // the zone. "-03:30" gives -(3*3600 + 30*60) = -12600 seconds.
        const qsizetype zoneStart = i++;
        int zh = 0, zm = 0;
        if (!twoDigits(zh) || !literal(u':') || !twoDigits(zm)) throw invalid();
        // A zone out of range is only noted here, so that a bad date or time is reported before
        // it.
        if (zh > 14 || zm > 59) badZone = text.mid(zoneStart, 6);
        offset = (p[zoneStart] == QLatin1Char('-') ? -1 : 1) * (zh * 3600 + zm * 60);
    }
    // Anything left before the trimmed end, such as stray letters or a second zone, makes the
    // whole text invalid.
    if (i != n) throw invalid();
    const QDate d(negative ? -int(year) : int(year), month, day);
    // Hour 24 is accepted only as the end of a day, 24:00:00 with no fraction. It is parsed as
    // midnight, and the date then moves one day forward. QDate and QTime check the calendar, so
    // day 31 of a 30-day month or minute 60 is refused.
    QTime t(hour == 24 ? 0 : hour, minute, second, ms);
    if (!d.isValid() || !t.isValid() || (hour == 24 && QTime(0, 0) != t)) throw invalid();
    if (!badZone.isEmpty())
        throw SoapError(QStringLiteral("Fuso horário inválido: \"%1\"").arg(badZone));
    // The object is allocated only after every check has passed, so a throw leaves nothing behind;
    // the caller owns the result.
    auto* v = new TXSDateTime();
    v->date = hour == 24 ? d.addDays(1) : d;
    v->time = t;
    v->offsetSeconds = offset;
    return v;
}

// Writes the form fromXml reads: milliseconds only when non-zero, always as three digits, then Z
// for a zero offset or a signed hh:mm. An offset of -12600 gives "-03:30"; seconds within an
// offset are dropped.
QString TXSDateTime::toXml() const {
    QString s = date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
                time.toString(QStringLiteral("HH:mm:ss"));
    if (time.msec() != 0) s += QStringLiteral(".%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
    if (offsetSeconds) {
        if (*offsetSeconds == 0) {
            s += QLatin1Char('Z');
        } else {
            const int a = qAbs(*offsetSeconds);
            s += QStringLiteral("%1%2:%3")
                     .arg(*offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                     .arg(a / 3600, 2, 10, QLatin1Char('0'))
                     .arg((a % 3600) / 60, 2, 10, QLatin1Char('0'));
        }
    }
    return s;
}

// An unzoned value becomes a local-time QDateTime; a zoned one keeps its exact offset, 0 included.
QDateTime TXSDateTime::asDateTime() const {
    if (!offsetSeconds) return QDateTime(date, time);
    return QDateTime(date, time, Qt::OffsetFromUTC, *offsetSeconds);
}

// ---------------------------------------------------------------- decimal

namespace {
// [+|-]digits[.digits] or [+|-].digits, blanks around allowed.
bool isDecimalText(const QString& text) {
    // Counts digits before and after an optional point, and a number needs at least one digit in
    // either part. "5", "-.5" and "5." pass. ".", "+", "1e3" and an empty text fail, because no
    // exponent is read and i must reach n.
    const QChar* p = text.constData();
    auto [i, n] = withoutBlanks(text);
    auto isDigit = [&] { return i < n && p[i].unicode() >= u'0' && p[i].unicode() <= u'9'; };
    if (i < n && (p[i] == QLatin1Char('+') || p[i] == QLatin1Char('-'))) ++i;
    qsizetype whole = 0;
    for (; isDigit(); ++i)
        ++whole;
    qsizetype fraction = 0;
    bool point = false;
    if (i < n && p[i] == QLatin1Char('.')) {
        point = true;
        for (++i; isDigit(); ++i)
            ++fraction;
    }
    return i == n && (whole > 0 || (point && fraction > 0));
}
} // namespace

// Checks the untrimmed text and stores it trimmed. Equality compares this exact text, so "1.0" and
// "1" are different decimals.
TXSDecimal::TXSDecimal(const QString& text) {
    if (!isDecimalText(text))
        throw SoapError(QStringLiteral("Valor decimal inválido: \"%1\"").arg(text.left(64)));
    m_text = text.trimmed();
}

// Prints ten fixed decimal places, then strips trailing zeros and a bare trailing point: 2.5 gives
// "2.5000000000" and then "2.5", and 3.0 gives "3". Digits past the tenth place are rounded away,
// so 1e-12 comes out as "0".
TXSDecimal* TXSDecimal::fromDouble(double value) {
    return new TXSDecimal(
        QString::number(value, 'f', 10).remove(QRegularExpression(QStringLiteral("\\.?0+$"))));
}

// ---------------------------------------------------------------- open content

const QList<OpenElement>& TRemotable::openContent() const {
    // Objects that never held undeclared elements share one static empty list instead of
    // allocating their own. m_open is created by the first addOpenElement and dropped by
    // clearOpenContent.
    static const QList<OpenElement> none;
    return m_open ? *m_open : none;
}

void TRemotable::addOpenElement(QString xml, int after) {
    if (!m_open) m_open = std::make_unique<QList<OpenElement>>();
    m_open->append({after, std::move(xml)});
}

bool sameXml(const QString& a, const QString& b) {
    // Identical texts return before any parsing. Otherwise both texts are read in step, token by
    // token, skipping the declaration, comments and processing instructions, and every other token
    // must match in type, namespace URI, local name and text. The reader reports namespace
    // declarations apart from attributes, so a different prefix, or a namespace declared
    // elsewhere, is not a difference.
    if (a == b) return true;
    // The same elements, attributes and text, whatever prefixes and
    // declarations carried the namespaces.
    QXmlStreamReader x(a), y(b);
    auto nextSignificant = [](QXmlStreamReader& r) {
        for (;;) {
            const auto t = r.readNext();
            if (t == QXmlStreamReader::StartDocument || t == QXmlStreamReader::Comment ||
                t == QXmlStreamReader::ProcessingInstruction)
                continue;
            return t;
        }
    };
    for (;;) {
        const auto t = nextSignificant(x);
        if (t != nextSignificant(y)) return false;
        // Malformed XML on either side makes the texts unequal, even when both fail in the same
        // way.
        if (t == QXmlStreamReader::Invalid) return false;
        if (t == QXmlStreamReader::EndDocument) return true;
        if (x.namespaceUri() != y.namespaceUri() || x.name() != y.name() || x.text() != y.text())
            return false;
        if (t == QXmlStreamReader::StartElement) {
            // Attributes are compared as sorted "namespace|name=value" strings: their order in the
            // tag does not matter, but every namespace, name and value does.
            auto attrs = [](const QXmlStreamReader& r) {
                QStringList out;
                for (const auto& at : r.attributes())
                    out << at.namespaceUri().toString() + QLatin1Char('|') + at.name().toString() +
                               QLatin1Char('=') + at.value().toString();
                out.sort();
                return out;
            };
            if (attrs(x) != attrs(y)) return false;
        }
    }
}

// Both the insertion point and the XML must match, so the same element kept after a different
// member counts as a difference.
bool OpenElement::operator==(const OpenElement& o) const {
    return after == o.after && sameXml(xml, o.xml);
}

// ---------------------------------------------------------------- variant

TVariant::TVariant(const QString& v) : m_type(Type::String), m_text(v) {}
// All integer kinds and Bool share m_int, and only the type tag keeps them apart. Int 1 and Bool
// true both store 1 but are unequal under operator==.
TVariant::TVariant(int v) : m_type(Type::Int), m_int(v) {}
TVariant::TVariant(qint64 v) : m_type(Type::Int64), m_int(v) {}
TVariant::TVariant(qint16 v) : m_type(Type::Short), m_int(v) {}
TVariant::TVariant(quint8 v) : m_type(Type::UByte), m_int(v) {}
TVariant::TVariant(bool v) : m_type(Type::Bool), m_int(v ? 1 : 0) {}
TVariant::TVariant(double v) : m_type(Type::Double), m_double(v) {}
TVariant::TVariant(const QByteArray& bytes) : m_type(Type::Bytes), m_bytes(bytes) {}
TVariant::TVariant(QList<TVariant> items)
    : m_type(Type::Array), m_items(std::make_unique<QList<TVariant>>(std::move(items))) {}

// The TXSDecimal constructor checks the text and throws before the type is set, so a malformed
// number never yields a variant.
TVariant TVariant::decimal(const QString& text) {
    TVariant v;
    v.m_owned = std::make_unique<TXSDecimal>(text);
    v.m_type = Type::Decimal;
    return v;
}

TVariant TVariant::dateTime(const TXSDateTime& value) {
    TVariant v;
    // The wrapper is copied field by field because a TRemotable cannot be copy-constructed.
    auto d = std::make_unique<TXSDateTime>();
    d->date = value.date;
    d->time = value.time;
    d->offsetSeconds = value.offsetSeconds;
    v.m_owned = std::move(d);
    v.m_type = Type::DateTime;
    return v;
}

TVariant TVariant::object(TRemotable* owned) {
    TVariant v;
    // A null object gives a Null variant, so an Object variant always has a pointer behind it.
    if (!owned) return v;
    v.m_owned.reset(owned);
    v.m_type = Type::Object;
    return v;
}

TVariant TVariant::xml(QString element) {
    TVariant v;
    v.m_type = Type::Xml;
    v.m_text = std::move(element);
    return v;
}

// Makes a deep copy. The owned object or wrapper is cloned through cloneObject, and the item list
// is copied element by element, each element's copy recursing the same way.
TVariant::TVariant(const TVariant& o)
    : m_type(o.m_type), m_int(o.m_int), m_double(o.m_double), m_text(o.m_text), m_bytes(o.m_bytes) {
    if (o.m_owned) m_owned.reset(cloneObject(o.m_owned.get()));
    if (o.m_items) m_items = std::make_unique<QList<TVariant>>(*o.m_items);
}

TVariant::TVariant(TVariant&& o) noexcept = default;
TVariant& TVariant::operator=(TVariant&& o) noexcept = default;
TVariant::~TVariant() = default;

TVariant& TVariant::operator=(const TVariant& o) {
    if (this != &o) {
        // The copy is made first and then moved in, so a clone that throws leaves this variant
        // untouched; the old owned value is released only when the move replaces it.
        TVariant copy(o);
        *this = std::move(copy);
    }
    return *this;
}

const TXSDecimal* TVariant::asDecimal() const {
    // The type tag decides the cast, because m_owned holds a TXSDecimal only for Decimal and a
    // TXSDateTime only for DateTime.
    return m_type == Type::Decimal ? static_cast<const TXSDecimal*>(m_owned.get()) : nullptr;
}

const TXSDateTime* TVariant::asDateTime() const {
    return m_type == Type::DateTime ? static_cast<const TXSDateTime*>(m_owned.get()) : nullptr;
}

TRemotable* TVariant::asObject() const {
    return m_type == Type::Object ? m_owned.get() : nullptr;
}

const QList<TVariant>& TVariant::items() const {
    // A variant that is not an Array answers with one shared empty list, so reading items never
    // changes the variant.
    static const QList<TVariant> none;
    return m_items ? *m_items : none;
}

QList<TVariant>& TVariant::items() {
    // Writing through items first turns any other variant into an empty Array, which discards its
    // text, number or owned object.
    if (m_type != Type::Array) *this = TVariant(QList<TVariant>());
    return *m_items;
}

TRemotable* TVariant::takeObject() {
    // Ownership moves to the caller and m_owned is left empty. A variant that is not an Object
    // keeps its value and returns null.
    if (m_type != Type::Object) return nullptr;
    m_type = Type::Null;
    return m_owned.release();
}

bool TVariant::operator==(const TVariant& o) const {
    if (m_type != o.m_type) return false;
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::String:
        return m_text == o.m_text;
    case Type::Xml:
        return sameXml(m_text, o.m_text);
    case Type::Int:
    case Type::Int64:
    case Type::Short:
    case Type::UByte:
    case Type::Bool:
        return m_int == o.m_int;
    case Type::Double:
        // NaN counts as equal to NaN here, so a variant holding NaN compares equal to its own
        // copy.
        return m_double == o.m_double || (qIsNaN(m_double) && qIsNaN(o.m_double));
    case Type::Bytes:
        return m_bytes == o.m_bytes;
    case Type::Decimal:
        return *asDecimal() == *o.asDecimal();
    case Type::DateTime:
        return *asDateTime() == *o.asDateTime();
    case Type::Object:
        return equalObjects(m_owned.get(), o.m_owned.get());
    case Type::Array:
        return items() == o.items();
    }
    return false;
}

// ---------------------------------------------------------------- ownership

void replaceOwnedArray(ObjectArray& slot, ObjectArray value) {
    // Deletes only the old elements that the new list does not also hold, so an object moved from
    // one list into the next stays alive. With slot [A, B] and value [B, C], only A is deleted.
    for (TRemotable* old : slot)
        if (!value.contains(old)) delete old;
    slot = std::move(value);
}

// Handles one level only. All object arrays are emptied before any plain object member or wrapper
// is deleted.
void releaseMembers(TRemotable* object, const ClassInfo& level) {
    for (int i = 0; i < level.memberCount; ++i) {
        const MemberInfo& m = level.members[i];
        if (m.type.kind != Kind::Array || m.type.array()->item.kind != Kind::Object) continue;
        auto& array = *static_cast<ObjectArray*>(m.field(object));
        for (qsizetype k = 0; k < array.size(); ++k) {
            TRemotable* element = array[k];
            // The slot is cleared before the delete, so while an element's destructor runs, the
            // array holds no pointer to it.
            array[k] = nullptr;
            delete element; // a null slot is skipped by delete itself
        }
        array.clear();
    }
    // Object members and both value wrappers are stored as TRemotable pointers. Each is taken out
    // of its slot before it is deleted.
    for (int i = 0; i < level.memberCount; ++i) {
        const MemberInfo& m = level.members[i];
        if (m.type.kind != Kind::Object && m.type.kind != Kind::DateTime &&
            m.type.kind != Kind::Decimal)
            continue;
        auto& slot = *static_cast<TRemotable**>(m.field(object));
        TRemotable* held = slot;
        slot = nullptr;
        delete held;
    }
}

// ---------------------------------------------------------------- equality

namespace {

bool equalArray(const ArrayInfo& info, const void* a, const void* b) {
    // Each item kind has its own storage: object arrays are compared element by element through
    // equalObjects, byte and unsigned-byte arrays are one QByteArray, and Int and Enum share
    // QList<int>. Any other item kind yields unequal.
    switch (info.item.kind) {
    case Kind::Object: {
        const auto& x = *static_cast<const ObjectArray*>(a);
        const auto& y = *static_cast<const ObjectArray*>(b);
        if (x.size() != y.size()) return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!equalObjects(x[i], y[i])) return false;
        return true;
    }
    case Kind::String:
        return *static_cast<const QStringList*>(a) == *static_cast<const QStringList*>(b);
    case Kind::Int:
    case Kind::Enum:
        return *static_cast<const QList<int>*>(a) == *static_cast<const QList<int>*>(b);
    case Kind::Int64:
        return *static_cast<const QList<qint64>*>(a) == *static_cast<const QList<qint64>*>(b);
    case Kind::Variant:
        return *static_cast<const QList<TVariant>*>(a) == *static_cast<const QList<TVariant>*>(b);
    case Kind::Bytes:
    case Kind::UByte:
        return *static_cast<const QByteArray*>(a) == *static_cast<const QByteArray*>(b);
    default:
        return false;
    }
}

} // namespace

template <class T> bool equalOptional(const void* a, const void* b) {
    return *static_cast<const std::optional<T>*>(a) == *static_cast<const std::optional<T>*>(b);
}

bool equalValues(const TypeRef& t, const void* a, const void* b) {
    // A nullable scalar is stored as std::optional, so two nils are equal and a nil never equals a
    // value. Kinds without an optional form fall through to the plain comparison.
    if (t.nullable) {
        switch (t.kind) {
        case Kind::Int:
        case Kind::Enum:
            return equalOptional<int>(a, b);
        case Kind::Int64:
            return equalOptional<qint64>(a, b);
        case Kind::Bool:
            return equalOptional<bool>(a, b);
        case Kind::Double:
            return equalOptional<double>(a, b);
        case Kind::UByte:
            return equalOptional<quint8>(a, b);
        case Kind::Short:
            return equalOptional<qint16>(a, b);
        default:
            break;
        }
    }
    switch (t.kind) {
    case Kind::Variant:
        return *static_cast<const TVariant*>(a) == *static_cast<const TVariant*>(b);
    case Kind::String:
    case Kind::XmlDocument: {
        // A nil text is not an empty one.
        const auto& x = *static_cast<const QString*>(a);
        const auto& y = *static_cast<const QString*>(b);
        return x == y && x.isNull() == y.isNull();
    }
    case Kind::Int:
    case Kind::Enum:
        return *static_cast<const int*>(a) == *static_cast<const int*>(b);
    case Kind::Int64:
        return *static_cast<const qint64*>(a) == *static_cast<const qint64*>(b);
    case Kind::Bool:
        return *static_cast<const bool*>(a) == *static_cast<const bool*>(b);
    case Kind::Double:
        return *static_cast<const double*>(a) == *static_cast<const double*>(b);
    case Kind::UByte:
        return *static_cast<const quint8*>(a) == *static_cast<const quint8*>(b);
    case Kind::Short:
        return *static_cast<const qint16*>(a) == *static_cast<const qint16*>(b);
    case Kind::Bytes:
        return *static_cast<const QByteArray*>(a) == *static_cast<const QByteArray*>(b);
    case Kind::Object:
        return equalObjects(*static_cast<TRemotable* const*>(a),
                            *static_cast<TRemotable* const*>(b));
    case Kind::DateTime: {
        // Two nulls are equal and one null is not; otherwise the wrappers are compared by value,
        // not by address.
        auto* x = static_cast<TXSDateTime*>(*static_cast<TRemotable* const*>(a));
        auto* y = static_cast<TXSDateTime*>(*static_cast<TRemotable* const*>(b));
        return x == y || (x && y && *x == *y);
    }
    case Kind::Decimal: {
        auto* x = static_cast<TXSDecimal*>(*static_cast<TRemotable* const*>(a));
        auto* y = static_cast<TXSDecimal*>(*static_cast<TRemotable* const*>(b));
        return x == y || (x && y && *x == *y);
    }
    case Kind::Array:
        return equalArray(*t.array(), a, b);
    }
    return false;
}

bool equalObjects(const TRemotable* a, const TRemotable* b) {
    // Identity and class are checked first, then the kept undeclared elements. Members of every
    // level from the most derived to the base must match in whether they are specified, and their
    // values are compared even when neither is specified.
    if (a == b) return true;
    if (!a || !b || a->classInfo() != b->classInfo()) return false;
    if (a->openContent() != b->openContent()) return false;
    // The casts are there because MemberInfo::field and isSpecified take a non-const object;
    // nothing is written through them here.
    auto* x = const_cast<TRemotable*>(a);
    auto* y = const_cast<TRemotable*>(b);
    for (const ClassInfo* level = a->classInfo(); level; level = level->base) {
        for (int i = 0; i < level->memberCount; ++i) {
            const MemberInfo& m = level->members[i];
            if (isSpecified(x, m) != isSpecified(y, m)) return false;
            if (!equalValues(m.type, m.field(x), m.field(y))) return false;
        }
    }
    return true;
}

namespace {

template <class T> void copyAs(const void* from, void* to) {
    *static_cast<T*>(to) = *static_cast<const T*>(from);
}

// Copies one member from one object's storage to another by kind, in the same shape as
// equalValues: nullable scalars as std::optional, plain values by assignment, and owned objects
// through cloneObject.
void cloneValue(const TypeRef& t, const void* from, void* to) {
    if (t.nullable) {
        switch (t.kind) {
        case Kind::Int:
        case Kind::Enum:
            return copyAs<std::optional<int>>(from, to);
        case Kind::Int64:
            return copyAs<std::optional<qint64>>(from, to);
        case Kind::Bool:
            return copyAs<std::optional<bool>>(from, to);
        case Kind::Double:
            return copyAs<std::optional<double>>(from, to);
        case Kind::UByte:
            return copyAs<std::optional<quint8>>(from, to);
        case Kind::Short:
            return copyAs<std::optional<qint16>>(from, to);
        default:
            break;
        }
    }
    switch (t.kind) {
    case Kind::String:
    case Kind::XmlDocument:
        return copyAs<QString>(from, to);
    case Kind::Int:
    case Kind::Enum:
        return copyAs<int>(from, to);
    case Kind::Int64:
        return copyAs<qint64>(from, to);
    case Kind::Bool:
        return copyAs<bool>(from, to);
    case Kind::Double:
        return copyAs<double>(from, to);
    case Kind::UByte:
        return copyAs<quint8>(from, to);
    case Kind::Short:
        return copyAs<qint16>(from, to);
    case Kind::Bytes:
        return copyAs<QByteArray>(from, to);
    case Kind::Variant:
        return copyAs<TVariant>(from, to);
    case Kind::Object:
    case Kind::DateTime:
    case Kind::Decimal:
        // replaceOwned deletes whatever the target slot already held before storing the clone, so
        // a value the new object already had there is not lost without a delete.
        replaceOwned(*static_cast<TRemotable**>(to),
                     cloneObject(*static_cast<TRemotable* const*>(from)));
        return;
    case Kind::Array:
        switch (t.array()->item.kind) {
        case Kind::Object: {
            // Each element is cloned, and a null element stays null. The new list then replaces
            // the old one through replaceOwnedArray.
            ObjectArray copy;
            for (const TRemotable* o : *static_cast<const ObjectArray*>(from))
                copy.append(cloneObject(o));
            replaceOwnedArray(*static_cast<ObjectArray*>(to), std::move(copy));
            return;
        }
        case Kind::String:
            return copyAs<QStringList>(from, to);
        case Kind::Int:
        case Kind::Enum:
            return copyAs<QList<int>>(from, to);
        case Kind::Int64:
            return copyAs<QList<qint64>>(from, to);
        case Kind::Variant:
            return copyAs<QList<TVariant>>(from, to);
        default:
            // Byte and unsigned-byte arrays are stored as a single QByteArray.
            return copyAs<QByteArray>(from, to);
        }
    }
}

} // namespace

TRemotable* cloneObject(const TRemotable* o) {
    if (!o) return nullptr;
    const ClassInfo* cls = o->classInfo();
    // A null classInfo marks a value wrapper. Both wrapper kinds are rebuilt directly, the decimal
    // being checked again from its own text. Any other object without a description gives null.
    if (!cls) {
        if (auto* d = dynamic_cast<const TXSDateTime*>(o)) {
            auto* c = new TXSDateTime();
            c->date = d->date;
            c->time = d->time;
            c->offsetSeconds = d->offsetSeconds;
            return c;
        }
        if (auto* d = dynamic_cast<const TXSDecimal*>(o)) return new TXSDecimal(d->toXml());
        return nullptr;
    }
    // A fresh object of the same most-derived class receives the members of every level and their
    // specified flags, then the kept undeclared elements at their original positions.
    TRemotable* c = cls->create();
    auto* from = const_cast<TRemotable*>(o);
    for (const ClassInfo* level = cls; level; level = level->base) {
        for (int i = 0; i < level->memberCount; ++i) {
            const MemberInfo& m = level->members[i];
            cloneValue(m.type, m.field(from), m.field(c));
            if (m.specified) *m.specified(c) = *m.specified(from);
        }
    }
    for (const auto& e : o->openContent())
        c->addOpenElement(e.xml, e.after);
    return c;
}

} // namespace zelta::soap
