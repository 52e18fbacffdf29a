#include "platform/soap/Remotable.h"

#include <QRegularExpression>

namespace zelta::soap {

SoapFault::SoapFault(QString code, QString text, QString detail)
    : SoapError(QStringLiteral("%1: %2").arg(code, text)), m_code(std::move(code)),
      m_text(std::move(text)), m_detail(std::move(detail)) {}

// ---------------------------------------------------------------- dateTime

TXSDateTime::TXSDateTime(const QDateTime& value) : date(value.date()), time(value.time()) {
    if (value.timeSpec() == Qt::UTC)
        offsetSeconds = 0;
    else if (value.timeSpec() == Qt::OffsetFromUTC)
        offsetSeconds = value.offsetFromUtc();
}

TXSDateTime* TXSDateTime::fromXml(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(-?\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d+)?(Z|[+-]\d{2}:\d{2})?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        throw SoapError(QStringLiteral("Valor de data/hora inválido: \"%1\"").arg(text.left(64)));
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    if (m.capturedLength(7) > 0) {
        // Fractions beyond milliseconds are cut, as QTime keeps no more.
        QString frac = m.captured(7).mid(1).left(3);
        while (frac.size() < 3)
            frac += QLatin1Char('0');
        ms = frac.toInt();
    }
    int hour = m.captured(4).toInt();
    QTime t(hour == 24 ? 0 : hour, m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!d.isValid() || !t.isValid() || (hour == 24 && QTime(0, 0) != t))
        throw SoapError(QStringLiteral("Valor de data/hora inválido: \"%1\"").arg(text.left(64)));
    auto* v = new TXSDateTime();
    v->date = hour == 24 ? d.addDays(1) : d;
    v->time = t;
    const QString zone = m.captured(8);
    if (zone == QLatin1String("Z")) {
        v->offsetSeconds = 0;
    } else if (!zone.isEmpty()) {
        const int h = zone.mid(1, 2).toInt(), mi = zone.mid(4, 2).toInt();
        if (h > 14 || mi > 59) {
            delete v;
            throw SoapError(QStringLiteral("Fuso horário inválido: \"%1\"").arg(zone));
        }
        v->offsetSeconds = (zone[0] == QLatin1Char('-') ? -1 : 1) * (h * 3600 + mi * 60);
    }
    return v;
}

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

QDateTime TXSDateTime::asDateTime() const {
    if (!offsetSeconds) return QDateTime(date, time);
    return QDateTime(date, time, Qt::OffsetFromUTC, *offsetSeconds);
}

// ---------------------------------------------------------------- decimal

TXSDecimal::TXSDecimal(const QString& text) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*[+-]?(\d+(\.\d*)?|\.\d+)\s*$)"));
    if (!re.match(text).hasMatch())
        throw SoapError(QStringLiteral("Valor decimal inválido: \"%1\"").arg(text.left(64)));
    m_text = text.trimmed();
}

TXSDecimal* TXSDecimal::fromDouble(double value) {
    return new TXSDecimal(
        QString::number(value, 'f', 10).remove(QRegularExpression(QStringLiteral("\\.?0+$"))));
}

// ---------------------------------------------------------------- ownership

void replaceOwnedArray(ObjectArray& slot, ObjectArray value) {
    for (TRemotable* old : slot)
        if (!value.contains(old)) delete old;
    slot = std::move(value);
}

bool isSpecified(TRemotable* object, const MemberInfo& m) {
    return !m.specified || *m.specified(object);
}

void releaseMembers(TRemotable* object, const ClassInfo& level) {
    for (int i = 0; i < level.memberCount; ++i) {
        const MemberInfo& m = level.members[i];
        if (m.type.kind != Kind::Array || m.type.array()->item.kind != Kind::Object) continue;
        auto& array = *static_cast<ObjectArray*>(m.field(object));
        for (qsizetype k = 0; k < array.size(); ++k) {
            TRemotable* element = array[k];
            array[k] = nullptr;
            delete element; // a null slot is skipped by delete itself
        }
        array.clear();
    }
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
        return *static_cast<const QList<int>*>(a) == *static_cast<const QList<int>*>(b);
    case Kind::Int64:
        return *static_cast<const QList<qint64>*>(a) == *static_cast<const QList<qint64>*>(b);
    case Kind::Bytes:
    case Kind::UByte:
        return *static_cast<const QByteArray*>(a) == *static_cast<const QByteArray*>(b);
    default:
        return false;
    }
}

} // namespace

bool equalValues(const TypeRef& t, const void* a, const void* b) {
    switch (t.kind) {
    case Kind::String:
    case Kind::XmlDocument:
        return *static_cast<const QString*>(a) == *static_cast<const QString*>(b);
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
    if (a == b) return true;
    if (!a || !b || a->classInfo() != b->classInfo()) return false;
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

} // namespace zelta::soap
