// The PostgreSQL driver: the module's Oracle statements, rewritten for the
// server, run through libpq with every value bound.
#include "platform/core/Exception.h"
#include "platform/db/CellStore.h"
#include "platform/db/Connection.h"
#include "platform/db/LockWait.h"
#include "platform/db/RoleProof.h"
#include "platform/db/TextCache.h"
#include "platform/db/ValueTooLarge.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <libpq-fe.h>
#include <mutex>
#include <poll.h>

namespace zelta::db {

namespace {

// Type OIDs of the server's built-in types (pg_type.h).
enum Oid_ : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kUnknown = 705,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kBpchar = 1042,
    kVarchar = 1043,
};

FieldType fieldType(Oid type) {
    switch (type) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return FieldType::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return FieldType::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return FieldType::DateTime;
    case kBytea:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// ---- the session as the host left it --------------------------------------------

// Text in the session's client encoding. The module's own login uses UTF-8;
// a connection the host hands over stays in whatever encoding the host
// chose (a Latin-1 ERP's, say), and the module converts on its own side
// instead of changing the host's session under it.
class ClientText {
public:
    explicit ClientText(const PGconn* conn) {
        const int encoding = PQclientEncoding(conn);
        const char* name = encoding >= 0 ? pg_encoding_to_char(encoding) : nullptr;
        m_name = name ? name : "";
        // SQL_ASCII converts nothing: the server's own bytes, UTF-8 here. A
        // connection that is gone has no encoding left: its last messages
        // are libpq's own.
        if (m_name.empty() || m_name == "UTF8" || m_name == "SQL_ASCII")
            m_kind = Kind::Utf8;
        else if (m_name == "LATIN1")
            m_kind = Kind::Latin1;
        else
            m_kind = Kind::Other;
    }
    bool utf8() const { return m_kind == Kind::Utf8; }

    QString decode(const char* s, int len) const {
        switch (m_kind) {
        case Kind::Utf8:
            return QString::fromUtf8(s, len);
        case Kind::Latin1:
            return QString::fromLatin1(s, len);
        case Kind::Other:
            break;
        }
        return QString::fromUtf8(convert(QByteArray::fromRawData(s, len), true));
    }
    QString decode(const char* s) const { return s ? decode(s, int(std::strlen(s))) : QString(); }

    // UTF-8 bytes (statement text, bound values) in the session's encoding.
    QByteArray encode(const QByteArray& utf8) const {
        if (m_kind == Kind::Utf8 || isAscii(utf8)) return utf8;
        if (m_kind == Kind::Latin1) {
            const QString text = QString::fromUtf8(utf8);
            for (QChar c : text)
                if (c.unicode() > 0xff) untranslatable(c);
            return text.toLatin1();
        }
        return convert(utf8, false);
    }

private:
    enum class Kind { Utf8, Latin1, Other };

    static bool isAscii(const QByteArray& bytes) {
        for (char c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }

    // The server's own words for text its encoding cannot hold.
    [[noreturn]] void untranslatable(QChar c) const {
        throw DatabaseError(QStringLiteral("character \"%1\" of encoding \"UTF8\" has no "
                                           "equivalent in encoding \"%2\"")
                                .arg(c, QString::fromStdString(m_name)));
    }

    // The C library's name of a server encoding.
    const char* iconvName() const {
        static const std::pair<const char*, const char*> names[] = {
            {"LATIN2", "ISO-8859-2"},
            {"LATIN3", "ISO-8859-3"},
            {"LATIN4", "ISO-8859-4"},
            {"LATIN5", "ISO-8859-9"},
            {"LATIN6", "ISO-8859-10"},
            {"LATIN7", "ISO-8859-13"},
            {"LATIN8", "ISO-8859-14"},
            {"LATIN9", "ISO-8859-15"},
            {"LATIN10", "ISO-8859-16"},
            {"ISO_8859_5", "ISO-8859-5"},
            {"ISO_8859_6", "ISO-8859-6"},
            {"ISO_8859_7", "ISO-8859-7"},
            {"ISO_8859_8", "ISO-8859-8"},
            {"WIN866", "CP866"},
            {"WIN874", "CP874"},
            {"WIN1250", "CP1250"},
            {"WIN1251", "CP1251"},
            {"WIN1252", "CP1252"},
            {"WIN1253", "CP1253"},
            {"WIN1254", "CP1254"},
            {"WIN1255", "CP1255"},
            {"WIN1256", "CP1256"},
            {"WIN1257", "CP1257"},
            {"WIN1258", "CP1258"},
            {"KOI8R", "KOI8-R"},
            {"KOI8U", "KOI8-U"},
            {"EUC_JP", "EUC-JP"},
            {"EUC_CN", "EUC-CN"},
            {"EUC_KR", "EUC-KR"},
            {"EUC_TW", "EUC-TW"},
            {"SJIS", "SHIFT_JIS"},
            {"BIG5", "BIG5"},
            {"GBK", "GBK"},
            {"GB18030", "GB18030"},
            {"UHC", "CP949"},
            {"JOHAB", "JOHAB"},
            {"EUC_JIS_2004", "EUC-JISX0213"},
            {"SHIFT_JIS_2004", "SHIFT_JISX0213"}};
        for (const auto& [pg, c] : names)
            if (m_name == pg) return c;
        return nullptr;
    }

    QByteArray convert(const QByteArray& in, bool toUtf8) const {
        const char* other = iconvName();
        if (!other)
            throw DatabaseError(
                QStringLiteral("A codificação %1 da conexão não é suportada pelo módulo")
                    .arg(QString::fromStdString(m_name)));
        iconv_t cd = toUtf8 ? iconv_open("UTF-8", other) : iconv_open(other, "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw DatabaseError(
                QStringLiteral("A codificação %1 da conexão não é suportada pelo módulo")
                    .arg(QString::fromStdString(m_name)));
        QByteArray out(in.size() * 4 + 16, '\0');
        char* src = const_cast<char*>(in.constData());
        std::size_t srcLeft = static_cast<std::size_t>(in.size());
        char* dst = out.data();
        std::size_t dstLeft = static_cast<std::size_t>(out.size());
        while (srcLeft > 0) {
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
            if (errno == EILSEQ || errno == EINVAL) {
                if (!toUtf8) {
                    iconv_close(cd);
                    untranslatable(QString::fromUtf8(src, std::min<int>(int(srcLeft), 4)).at(0));
                }
                // A byte the session's encoding does not know: shown as such.
                const char replacement[] = "\xEF\xBF\xBD";
                if (dstLeft < 3) break;
                std::memcpy(dst, replacement, 3);
                dst += 3;
                dstLeft -= 3;
                ++src;
                --srcLeft;
                continue;
            }
            break; // E2BIG cannot happen with four bytes out for one in
        }
        iconv_close(cd);
        out.truncate(out.size() - static_cast<qsizetype>(dstLeft));
        return out;
    }

    std::string m_name;
    Kind m_kind = Kind::Utf8;
};

// How the session writes what it sends back: the client encoding, and the
// order of day and month in dates (DateStyle), both the host's to choose.
struct SessionForm {
    explicit SessionForm(const PGconn* conn) : text(conn) {
        const char* style = PQparameterStatus(conn, "DateStyle");
        dayFirst = style && std::strstr(style, "DMY") != nullptr;
    }
    ClientText text;
    bool dayFirst = false;
};

// A rewritten statement: its text with $n placeholders and the parameter
// name each number stands for.
struct PgStatement {
    QByteArray sql;
    QStringList parameters;
};

// ":name" -> "$n", numbered per statement in order of first appearance.
PgStatement numberParameters(const QString& sql) {
    PgStatement st;
    QString out;
    for (const Token& t : tokenize(sql)) {
        if (t.kind != Token::Param) {
            out += t.text;
            continue;
        }
        const QString name = t.text.mid(1);
        qsizetype index = -1;
        for (qsizetype i = 0; i < st.parameters.size(); ++i)
            if (st.parameters.at(i).compare(name, Qt::CaseInsensitive) == 0) index = i;
        if (index < 0) {
            st.parameters << name;
            index = st.parameters.size() - 1;
        }
        out += QLatin1Char('$') + QString::number(index + 1);
    }
    st.sql = out.toUtf8();
    return st;
}

// Rewriting is pure; the module runs the same few statements over and over.
std::vector<PgStatement> cachedRewrite(const QString& sql) {
    // The server would read up to a NUL and run what came before it.
    if (sql.contains(QChar(0)))
        throw DatabaseError(QStringLiteral("O comando SQL contém um caractere nulo."));
    static TextCache<std::vector<PgStatement>> cache;
    return cache.get(sql, [&] {
        std::vector<PgStatement> statements;
        for (const QString& s : rewrite(sql, Backend::PostgreSql))
            statements.push_back(numberParameters(s));
        return statements;
    });
}

// ---- values ------------------------------------------------------------------------

struct Bound {
    std::vector<Oid> types;
    std::vector<QByteArray> data;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

QByteArray shortestNumber(double d) {
    return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

QByteArray stampText(const QDateTime& dt) {
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

// One value: its type for the server (0 lets the server infer it from where
// the value stands, as Oracle converts text to what a column holds).
void bindValue(const BoundValue* bv, Bound& b) {
    Oid type = 0;
    QByteArray data;
    bool null = true;
    bool binary = false;
    ParamType kind = bv ? bv->type : ParamType::Unknown;
    const QVariant v = bv ? bv->value : QVariant();
    if (kind == ParamType::Unknown) {
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            kind = ParamType::Float;
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::Bool:
            kind = ParamType::Integer;
            break;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            kind = ParamType::DateTime;
            break;
        case QMetaType::QByteArray:
            kind = ParamType::Blob;
            break;
        default:
            kind = ParamType::String;
            break;
        }
    }
    const bool valueNull = !v.isValid() || v.isNull();
    switch (kind) {
    case ParamType::Float:
        type = kNumeric;
        if (!valueNull) {
            const double d = v.toDouble();
            if (std::isfinite(d)) {
                data = shortestNumber(d);
                null = false;
                // A whole number goes as an integer: compared with a key (an
                // integer column) it finds the row by the key's index, where
                // a numeric value would read the whole table. Compared with a
                // numeric column it is the same number.
                if (d == std::trunc(d) && std::fabs(d) < 9.2e18) {
                    type = kInt8;
                    data = QByteArray::number(static_cast<qlonglong>(d));
                }
            }
        }
        break;
    case ParamType::Integer: {
        // The narrowest type that holds it: an int4 also goes where int8 or
        // numeric is expected, not the other way round.
        const qlonglong i = valueNull ? 0 : v.toLongLong();
        type = i >= INT32_MIN && i <= INT32_MAX ? kInt4 : kInt8;
        if (!valueNull) {
            data = QByteArray::number(i);
            null = false;
        }
        break;
    }
    case ParamType::DateTime: {
        type = kTimestamp;
        const QDateTime dt =
            v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        if (!valueNull && dt.isValid()) {
            data = stampText(dt);
            null = false;
        }
        break;
    }
    case ParamType::Blob:
        type = kBytea;
        if (!valueNull) {
            data = v.toByteArray();
            binary = true;
            null = false;
        }
        break;
    case ParamType::String:
    case ParamType::Unknown:
        if (!valueNull) {
            const QString s = v.typeId() == QMetaType::QDateTime
                                  ? QString::fromLatin1(stampText(v.toDateTime()))
                                  : v.toString();
            // Oracle keeps no empty text: it is NULL.
            if (!s.isEmpty()) {
                data = s.toUtf8();
                null = false;
            }
        }
        break;
    }
    if (!null && !binary && data.contains('\0'))
        throw DatabaseError(QStringLiteral("O valor de um parâmetro contém um caractere nulo."));
    b.types.push_back(type);
    b.data.push_back(null ? QByteArray() : data);
    b.lengths.push_back(null ? 0 : static_cast<int>(data.size()));
    b.formats.push_back(binary ? 1 : 0);
}

void pointAtData(Bound& b) {
    b.values.resize(b.data.size());
    for (std::size_t i = 0; i < b.data.size(); ++i)
        b.values[i] = b.data[i].isNull() ? nullptr : b.data[i].constData();
}

Bound bindAll(const QStringList& names, const BoundValues& values, const ClientText& text) {
    Bound b;
    for (const QString& name : names) {
        const BoundValue* found = nullptr;
        for (const BoundValue& bv : values)
            if (bv.name.compare(name, Qt::CaseInsensitive) == 0) {
                found = &bv;
                break;
            }
        bindValue(found, b);
    }
    // Text goes in the session's encoding (the host's, on its connection).
    if (!text.utf8())
        for (std::size_t i = 0; i < b.data.size(); ++i)
            if (b.formats[i] == 0 && !b.data[i].isNull()) b.data[i] = text.encode(b.data[i]);
    pointAtData(b);
    return b;
}

bool isIntegerType(Oid type) {
    return type == kInt2 || type == kInt4 || type == kInt8;
}

// A text where the server expects an integer (a key): Oracle reads it as a
// number and compares it as one, so "9.5" finds no key 9 and "9.0" finds it.
// The server takes digits as they are; any other number goes as numeric,
// compared exactly; what is no number at all is left to the server to refuse.
void typeNumberText(Bound& b, std::size_t i) {
    static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?\\d{1,18}\\s*$"));
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    const QString text = QString::fromUtf8(b.data[i]);
    if (integer.match(text).hasMatch()) return;
    if (number.match(text).hasMatch()) {
        b.types[i] = kNumeric;
        b.data[i] = text.trimmed().toLatin1();
    }
}

// ---- results -----------------------------------------------------------------------

int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// "HH:MM:SS[.ffffff]"
QTime parseTime(const char* s, int len) {
    if (len < 8 || s[2] != ':' || s[5] != ':') return QTime(0, 0);
    int ms = 0;
    if (len > 9 && s[8] == '.') {
        int n = 0;
        for (int i = 9; i < len && i < 12 && s[i] >= '0' && s[i] <= '9'; ++i, ++n)
            ms = ms * 10 + (s[i] - '0');
        for (; n < 3; ++n)
            ms *= 10;
    }
    return QTime(digits(s, 2), digits(s + 3, 2), digits(s + 6, 2), ms);
}

// A date as another DateStyle than ISO writes it (the host's session may
// have any): SQL "MM/DD/YYYY" or "DD/MM/YYYY", German "DD.MM.YYYY", Postgres
// "Mon Jan 15 10:20:30 2024" (or "Mon 15 Jan ...") and, for dates alone,
// "MM-DD-YYYY" or "DD-MM-YYYY". dayFirst: the style's order is DMY.
QDateTime parseOtherStamp(const char* s, int len, bool dayFirst) {
    const QList<QByteArray> parts = QByteArray::fromRawData(s, len).split(' ');
    auto number = [](const QByteArray& b, int& out) {
        bool ok = false;
        out = b.toInt(&ok);
        return ok;
    };
    int year = 0, month = 0, day = 0;
    QTime time(0, 0);
    if (!parts.isEmpty() && !parts.front().isEmpty() && std::isalpha(uchar(parts.front().at(0)))) {
        if (parts.size() < 5) return QDateTime();
        static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        auto monthOf = [&](const QByteArray& b) {
            for (int i = 0; i < 12; ++i)
                if (b == names[i]) return i + 1;
            return 0;
        };
        month = monthOf(parts.at(1));
        if (month > 0) {
            if (!number(parts.at(2), day)) return QDateTime();
        } else {
            month = monthOf(parts.at(2));
            if (!number(parts.at(1), day)) return QDateTime();
        }
        time = parseTime(parts.at(3).constData(), int(parts.at(3).size()));
        if (!number(parts.at(4), year)) return QDateTime();
    } else {
        if (parts.isEmpty()) return QDateTime();
        const QByteArray& date = parts.front();
        const char separator = date.contains('/') ? '/' : date.contains('.') ? '.' : '-';
        const QList<QByteArray> fields = date.split(separator);
        int a = 0, b = 0;
        if (fields.size() != 3 || !number(fields.at(0), a) || !number(fields.at(1), b) ||
            !number(fields.at(2), year))
            return QDateTime();
        const bool dmy = separator == '.' || dayFirst;
        day = dmy ? a : b;
        month = dmy ? b : a;
        if (parts.size() > 1) time = parseTime(parts.at(1).constData(), int(parts.at(1).size()));
    }
    return QDateTime(QDate(year, month, day), time);
}

QDateTime parseStamp(const char* s, int len, bool dayFirst) {
    // "YYYY-MM-DD[ HH:MM:SS[.ffffff]]" (DateStyle ISO), what the module's own
    // login asks for
    if (len < 10 || s[4] != '-' || s[7] != '-') return parseOtherStamp(s, len, dayFirst);
    const QDate date(digits(s, 4), digits(s + 5, 2), digits(s + 8, 2));
    QTime time(0, 0);
    if (len >= 19 && s[10] == ' ') {
        int ms = 0;
        if (len > 20 && s[19] == '.') {
            int n = 0;
            for (int i = 20; i < len && i < 23 && s[i] >= '0' && s[i] <= '9'; ++i, ++n)
                ms = ms * 10 + (s[i] - '0');
            for (; n < 3; ++n)
                ms *= 10;
        }
        time = QTime(digits(s + 11, 2), digits(s + 14, 2), digits(s + 17, 2), ms);
    }
    return QDateTime(date, time);
}

QVariant cellValue(const PGresult* res, int row, int col, FieldType type, const SessionForm& form) {
    if (PQgetisnull(res, row, col)) return QVariant();
    const char* s = PQgetvalue(res, row, col);
    const int len = PQgetlength(res, row, col);
    switch (type) {
    case FieldType::Integer: {
        if (len > 0 && (s[0] == 't' || s[0] == 'f')) return qlonglong(s[0] == 't' ? 1 : 0);
        qlonglong v = 0;
        std::from_chars(s, s + len, v);
        return v;
    }
    case FieldType::Float: {
        double d = 0;
        const auto r = std::from_chars(s, s + len, d);
        if (r.ec != std::errc()) return QString::fromLatin1(s, len); // NaN, Infinity
        return d;
    }
    case FieldType::DateTime:
        return parseStamp(s, len, form.dayFirst);
    case FieldType::Blob: {
        if (len >= 2 && s[0] == '\\' && s[1] == 'x')
            return QByteArray::fromHex(QByteArray::fromRawData(s + 2, len - 2));
        // The escape form, when the host's session asks for it.
        std::size_t size = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &size);
        if (!raw) return QByteArray(s, len);
        QByteArray bytes(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(size));
        PQfreemem(raw);
        return bytes;
    }
    default:
        // Oracle has no empty text.
        if (len == 0) return QVariant();
        return form.text.decode(s, len);
    }
}

void describe(const PGresult* res, const QString& original, std::vector<ColumnInfo>& out,
              const SessionForm& form) {
    const int columns = PQnfields(res);
    const QStringList quoted = quotedNames(original);
    out.resize(columns);
    for (int c = 0; c < columns; ++c) {
        QString name = form.text.decode(PQfname(res, c));
        if (!quoted.contains(name)) name = name.toUpper();
        if (name == QLatin1String("CTID")) name = QStringLiteral("ROWID");
        out[c].name = name;
        out[c].type = fieldType(PQftype(res, c));
        // varchar(n) and char(n): n characters, kept with a text's 4-byte header.
        const Oid type = PQftype(res, c);
        const int modifier = PQfmod(res, c);
        if ((type == kVarchar || type == kBpchar) && modifier > 4) out[c].size = modifier - 4;
    }
}

void readRows(const PGresult* res, const std::vector<ColumnInfo>& columns,
              std::vector<QVariant>& cells, const SessionForm& form) {
    const int rows = PQntuples(res);
    const int n = static_cast<int>(columns.size());
    // One row at a time comes from a cursor: growing exactly each time would
    // copy every row read so far, again and again.
    if (rows > 1) cells.reserve(cells.size() + static_cast<std::size_t>(rows) * n);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < n; ++c)
            cells.push_back(cellValue(res, r, c, columns[c].type, form));
}

// Rows [from, to) of a result straight into a row store: numbers as numbers,
// texts as the server's UTF-8 bytes, no Qt value made for them.
void appendRows(const PGresult* res, int from, int to, const std::vector<ColumnInfo>& columns,
                CellStore& store, const SessionForm& form) {
    const int n = static_cast<int>(columns.size());
    for (int r = from; r < to; ++r)
        for (int c = 0; c < n; ++c) {
            if (PQgetisnull(res, r, c)) {
                store.appendNull();
                continue;
            }
            const char* s = PQgetvalue(res, r, c);
            const int len = PQgetlength(res, r, c);
            switch (columns[c].type) {
            case FieldType::Integer: {
                qlonglong v = 0;
                if (len > 0 && (s[0] == 't' || s[0] == 'f'))
                    v = s[0] == 't' ? 1 : 0;
                else
                    std::from_chars(s, s + len, v);
                store.appendInteger(v);
                break;
            }
            case FieldType::Float: {
                double d = 0;
                if (std::from_chars(s, s + len, d).ec == std::errc())
                    store.appendDouble(d);
                else
                    store.appendUtf8(s, static_cast<size_t>(len)); // NaN, Infinity
                break;
            }
            case FieldType::String:
                // Oracle has no empty text.
                if (len == 0)
                    store.appendNull();
                else if (form.text.utf8())
                    store.appendUtf8(s, static_cast<size_t>(len));
                else
                    store.appendValue(form.text.decode(s, len));
                break;
            default:
                store.appendValue(cellValue(res, r, c, columns[c].type, form));
                break;
            }
        }
}

// ---- errors ------------------------------------------------------------------------

QString field(const PGresult* res, int code, const ClientText& text) {
    const char* v = res ? PQresultErrorField(res, code) : nullptr;
    return v ? text.decode(v) : QString();
}

QString qualified(const QString& schema, const QString& name) {
    return schema.isEmpty() ? name.toUpper() : (schema + QLatin1Char('.') + name).toUpper();
}

bool connectionLost(const QString& state) {
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
           state == QLatin1String("57P02") || state == QLatin1String("57P03");
}

// The statement a server's error is about, where it is known, and the
// declared lengths of the text columns it may write.
struct Failed {
    const QString* sql = nullptr;
    const BoundValues* values = nullptr;
    const QHash<QString, int>* textLengths = nullptr;
};

// The server's message, with the Oracle error the module's handler knows in
// front where the two mean the same.
QString errorText(PGconn* conn, const PGresult* res, Failed failed = {}) {
    // In the session's encoding, like everything else the server sends.
    const ClientText text(conn);
    const QString state = field(res, PG_DIAG_SQLSTATE, text);
    QString primary = field(res, PG_DIAG_MESSAGE_PRIMARY, text);
    if (primary.isEmpty()) {
        primary = text.decode(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
        if (primary.isEmpty()) primary = text.decode(PQerrorMessage(conn)).trimmed();
    }
    const QString detail = field(res, PG_DIAG_MESSAGE_DETAIL, text);
    const QString schema = field(res, PG_DIAG_SCHEMA_NAME, text);
    const QString table = field(res, PG_DIAG_TABLE_NAME, text);
    const QString column = field(res, PG_DIAG_COLUMN_NAME, text);
    const QString constraint = field(res, PG_DIAG_CONSTRAINT_NAME, text);
    QString oracle;
    if (PQstatus(conn) == CONNECTION_BAD || connectionLost(state))
        oracle = QString::fromLatin1(kConnectionLost);
    else if (state == QLatin1String("23505"))
        oracle = QStringLiteral("ORA-00001: unique constraint (%1) violated")
                     .arg(qualified(schema, constraint));
    else if (state == QLatin1String("23502"))
        oracle = QStringLiteral("ORA-01400: cannot insert NULL into (\"%1\".\"%2\".\"%3\")")
                     .arg(schema.toUpper(), table.toUpper(), column.toUpper());
    else if (state == QLatin1String("23503"))
        oracle = detail.contains(QLatin1String("is still referenced"))
                     ? QStringLiteral("ORA-02292: integrity constraint (%1) violated - child "
                                      "record found")
                           .arg(qualified(schema, constraint))
                     : QStringLiteral("ORA-02291: integrity constraint (%1) violated - parent "
                                      "key not found")
                           .arg(qualified(schema, constraint));
    else if (state == QLatin1String("23514"))
        oracle = QStringLiteral("ORA-02290: check constraint (%1) violated")
                     .arg(qualified(schema, constraint));
    else if (state == QLatin1String("22012"))
        oracle = QStringLiteral("ORA-01476: divisor is equal to zero");
    else if (state == QLatin1String("22P02") && primary.contains(QLatin1String("numeric")))
        oracle = QStringLiteral("ORA-01722: invalid number");
    else if (state == QLatin1String("42P01"))
        oracle = QStringLiteral("ORA-00942: table or view does not exist");
    else if (state == QLatin1String("40P01"))
        oracle = QStringLiteral("ORA-00060: deadlock detected while waiting for resource");
    else if (state == QLatin1String("55P03"))
        oracle = QString::fromLatin1(kResourceBusy);
    else if (state == QLatin1String("57014"))
        oracle = QString::fromLatin1(kUserCancelled);
    else if (state == QLatin1String("22001"))
        oracle = failed.sql ? valueTooLarge(primary, *failed.sql, *failed.values,
                                            [&](const QString& column) {
                                                return failed.textLengths
                                                           ? failed.textLengths->value(column)
                                                           : 0;
                                            })
                            : valueTooLarge(primary, QString(), {});
    if (oracle.isEmpty()) return primary;
    if (primary.startsWith(QLatin1String("ORA-"))) return primary;
    return oracle + QLatin1Char('\n') + primary;
}

// Waits for the server's answer to what was sent. While it is late (most
// often: another session holds a row the statement needs) the watcher is
// told, so the screen paints, and the user may give up: the statement is then
// cancelled on the server and ends in ORA-01013.
void awaitAnswer(PGconn* conn, int boundMs) {
    if (!PQisBusy(conn)) return;
    QElapsedTimer clock;
    clock.start();
    lockWaitStarts();
    bool cancelled = false;
    while (PQisBusy(conn)) {
        pollfd p{PQsocket(conn), POLLIN, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            // A broken connection: PQgetResult says so.
            if (!PQconsumeInput(conn)) break;
            continue;
        }
        if (ready == 0 && !cancelled &&
            !lockWaitGoesOn(static_cast<int>(clock.elapsed()), boundMs)) {
            if (PGcancel* cancel = PQgetCancel(conn)) {
                char message[256];
                PQcancel(cancel, message, sizeof message);
                PQfreeCancel(cancel);
            }
            cancelled = true;
        }
    }
    lockWaitOver();
}

// The last result of what was sent, as PQexec keeps it.
PGresult* lastResult(PGconn* conn) {
    PGresult* res = nullptr;
    while (PGresult* next = PQgetResult(conn)) {
        if (res) PQclear(res);
        res = next;
    }
    return res;
}

// PQexec, waiting as awaitAnswer does.
PGresult* execAwaiting(PGconn* conn, const char* sql, int boundMs) {
    if (!PQsendQuery(conn, sql)) return nullptr;
    awaitAnswer(conn, boundMs);
    return lastResult(conn);
}

// ---- the connection ----------------------------------------------------------------

class PgConnection;

class PgCursor final : public Cursor {
public:
    PgCursor(PgConnection* owner, PGconn* conn, const QString& original);
    ~PgCursor() override;
    // Sends the prepared statement and reads the first rows; savepoint: it
    // runs under one the connection made for it.
    void start(const QByteArray& name, const Bound& bound, int firstRows, bool savepoint);
    // A query (its text in the session's encoding): read through a cursor of
    // the server, a batch at a time, in a transaction of its own that lasts
    // only while rows remain to be read (ownTransaction), or inside the
    // session's open one under a savepoint.
    void startDeclared(const QByteArray& sql, const Bound& bound, int firstRows,
                       bool ownTransaction);
    int fetch(int maxRows, std::vector<QVariant>& cells) override;
    int fetchInto(int maxRows, CellStore& store) override;
    bool atEnd() const override { return m_error.isEmpty() && atEndOfBuffer() && !m_reading; }
    bool reading() const { return m_reading; }
    bool atEndOfBuffer() const { return m_bufferedAt >= m_buffered.rows() && !m_pending; }
    void drain();
    void detach() {
        if (m_reading) drain();
        m_owner = nullptr;
    }
    PgConnection* owner() const { return m_owner; }

private:
    // Reads up to maxRows more rows from the server: the first `direct` of
    // them into `store`, the rest into the cursor's buffer.
    int read(int maxRows, CellStore* store, int direct);
    void finish(bool ok);
    // Asks the server's cursor for up to `rows` more rows; they wait in
    // m_pending, as the server sent them, until they are taken.
    int fetchBatch(int rows);
    int takePending(int maxRows, CellStore& store);
    void endDeclared(bool ok);
    void described(const PGresult* res);
    // Rows read from the server: `direct` of them to `store`, the rest kept.
    void take(const PGresult* res, CellStore* store, int direct);
    // Up to maxRows buffered rows into store; how many.
    int takeBuffered(int maxRows, CellStore& store);
    void quietly(const char* sql) {
        if (PQstatus(m_conn) == CONNECTION_OK) PQclear(PQexec(m_conn, sql));
    }

    PgConnection* m_owner;
    PGconn* m_conn;
    QString m_original;
    bool m_reading = false;
    bool m_described = false;
    CellStore m_buffered; // rows read ahead of fetch (a drained cursor's)
    int m_bufferedAt = 0;
    PGresult* m_pending = nullptr; // a batch of the server's cursor not yet taken
    int m_pendingAt = 0;
    // Each batch asked of the server's cursor is larger than the one before:
    // a list read to its end takes few round trips.
    int m_nextBatch = 4096;
    QString m_error;
    QByteArray m_cursorName; // a declared cursor's
    bool m_ownTransaction = false;
    bool m_savepoint = false; // a prepared statement's, ended by cursorFinished
    // How the session writes text and dates, as the statement started.
    SessionForm m_form;
};

class PgConnection final : public Connection {
public:
    PgConnection(PGconn* conn, bool owned) : m_conn(conn), m_owned(owned) {}

    ~PgConnection() override {
        const std::vector<PgCursor*> open = std::move(m_cursors);
        m_cursors.clear();
        for (PgCursor* c : open)
            c->detach();
        if (m_owned) {
            if (m_conn) PQfinish(m_conn);
        } else {
            // The host's session keeps going: what the module prepared there goes.
            forgetPrepared();
        }
    }

    // After the module's own login: dates as the driver reads them fastest,
    // text in UTF-8, the session's own tables. The session is the module's.
    void setUp(bool serverObjects) {
        exec("SET client_min_messages = warning");
        const char* style = PQparameterStatus(m_conn, "DateStyle");
        if (!style || std::strncmp(style, "ISO", 3) != 0) exec("SET DateStyle = 'ISO, YMD'");
        if (PQsetClientEncoding(m_conn, "UTF8") != 0)
            throw DatabaseError(QStringLiteral("O servidor não aceita texto em UTF-8"));
        if (serverObjects) {
            exec("SELECT zelta.zelta_session_open()");
            // The compatibility operators (a number LIKE a pattern), after
            // whatever the login already searches.
            exec("SELECT set_config('search_path', current_setting('search_path') || ', zelta', "
                 "false) WHERE current_setting('search_path') !~ 'zelta'");
        }
    }

    // On a session the host handed over nothing is set: its encoding, date
    // style, search path and transaction stay the host's. Only the server's
    // session tables are made when missing (as the ERP's server has them).
    void setUpAdopted() {
        runAtomically(PgStatement{"SELECT zelta.zelta_session_open()", {}}, {}, false, {});
    }

    Backend backend() const override { return Backend::PostgreSql; }

    QString description() const override {
        // Never the connection string (it may hold a password).
        return QStringLiteral("PostgreSQL %1/%2")
            .arg(QString::fromUtf8(PQhost(m_conn)), QString::fromUtf8(PQdb(m_conn)));
    }

    bool isLost() const override { return PQstatus(m_conn) == CONNECTION_BAD; }

    ResultSet execute(const QString& oracleSql, const BoundValues& values, bool wantRows) override {
        refuseWhileWaiting();
        drainCursors();
        // The role's password is checked by challenge and proof: it never
        // becomes a statement value.
        if (runRoleStatement(*this, oracleSql, values)) return {};
        const std::vector<PgStatement> statements = cachedRewrite(oracleSql);
        if (statements.empty()) throw DatabaseError(QStringLiteral("Comando SQL vazio"));
        if (statements.size() == 1)
            return runAtomically(statements.front(), values, wantRows, oracleSql);
        // A block runs as one unit, as an anonymous block does on Oracle.
        const bool own = idle();
        exec(own ? "BEGIN" : "SAVEPOINT zelta_block");
        try {
            ResultSet last;
            for (const PgStatement& s : statements)
                last = run(s, values, false, oracleSql);
            exec(own ? "COMMIT" : "RELEASE SAVEPOINT zelta_block");
            return last;
        } catch (...) {
            quietly(own ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT zelta_block");
            if (!own) quietly("RELEASE SAVEPOINT zelta_block");
            throw;
        }
    }

    std::unique_ptr<Cursor> openCursor(const QString& oracleSql, const BoundValues& values,
                                       int firstRows) override {
        refuseWhileWaiting();
        drainCursors();
        if (isRoleStatement(oracleSql)) return Connection::openCursor(oracleSql, values, firstRows);
        const std::vector<PgStatement> statements = cachedRewrite(oracleSql);
        if (statements.size() != 1) return Connection::openCursor(oracleSql, values, firstRows);
        const PgStatement& st = statements.front();
        const Bound bound = bindFor(st, values, ClientText(m_conn));
        const QByteArray head = st.sql.trimmed().left(6).toUpper();
        if (head.startsWith("SELECT") || head.startsWith("WITH")) {
            auto cursor = std::make_unique<PgCursor>(this, m_conn, oracleSql);
            m_cursors.push_back(cursor.get());
            // Outside any transaction the read has one of its own; inside one
            // (the module's or the host's) it stays inside, under a savepoint.
            cursor->startDeclared(sessionText(st.sql), bound, firstRows, idle());
            return cursor;
        }
        const QByteArray name = prepared(st, bound);
        // In a transaction a failing statement undoes only itself, as on
        // Oracle; the cursor ends the savepoint when it finishes.
        const bool savepoint = !idle();
        if (savepoint) exec("SAVEPOINT zelta_stmt");
        auto cursor = std::make_unique<PgCursor>(this, m_conn, oracleSql);
        m_cursors.push_back(cursor.get());
        cursor->start(name, bound, firstRows, savepoint);
        return cursor;
    }

    // The module's own transaction. On a session where the host has one open
    // already, the module's work nests inside it under a savepoint: its
    // commit and rollback reach only its own work, and the host's
    // transaction stays the host's to end.
    void begin() override {
        refuseWhileWaiting();
        drainCursors();
        if (m_inTransaction) throw DatabaseError(QStringLiteral("Uma transação já está ativa"));
        m_nested = !idle();
        exec(m_nested ? "SAVEPOINT zelta_transaction" : "BEGIN");
        m_inTransaction = true;
        boundLockWaits();
        textLengths();
    }
    void commit() override {
        refuseWhileWaiting();
        drainCursors();
        m_inTransaction = false;
        if (m_nested) restoreLockWaits();
        exec(m_nested ? "RELEASE SAVEPOINT zelta_transaction" : "COMMIT");
    }
    void rollback() override {
        refuseWhileWaiting();
        drainCursors();
        m_inTransaction = false;
        if (!m_nested) {
            exec("ROLLBACK");
            return;
        }
        exec("ROLLBACK TO SAVEPOINT zelta_transaction");
        exec("RELEASE SAVEPOINT zelta_transaction");
    }
    bool inTransaction() const override { return m_inTransaction; }
    // The bound the server puts on this connection's lock waits, 0 when
    // the session's own setting holds.
    int lockWaitBound() const { return m_inTransaction ? m_lockWaitMs : 0; }

    void script(const QByteArray& sql) {
        drainCursors();
        PGresult* res = PQexec(m_conn, sql.constData());
        checkAndClear(res);
    }

    // The statement's values, typed as the server takes them. A text goes
    // untyped, taking the type of where it stands as Oracle converts it; one
    // that stands where nothing gives it a type (":P IS NULL") is text.
    Bound bindFor(const PgStatement& st, const BoundValues& values, const ClientText& text) {
        Bound b = bindAll(st.parameters, values, text);
        if (std::find(b.types.begin(), b.types.end(), Oid(0)) == b.types.end()) return b;
        const std::vector<Oid> server = serverTypes(st, b.types, text);
        for (std::size_t i = 0; i < b.types.size(); ++i) {
            if (b.types[i] != 0) continue;
            if (server[i] == kText || server[i] == kUnknown) b.types[i] = kText;
            if (isIntegerType(server[i]) && !b.data[i].isNull()) typeNumberText(b, i);
        }
        pointAtData(b);
        return b;
    }

    void forget(PgCursor* c) { std::erase(m_cursors, c); }

    // A cursor's statement ended (ok: it read every row) and with it the
    // savepoint it ran under, if any.
    void cursorFinished(bool ok, bool savepoint) {
        if (!savepoint) return;
        if (ok)
            quietly("RELEASE SAVEPOINT zelta_stmt");
        else {
            quietly("ROLLBACK TO SAVEPOINT zelta_stmt");
            quietly("RELEASE SAVEPOINT zelta_stmt");
        }
    }

    [[noreturn]] void fail(PGresult* res, Failed failed = {}) {
        QString message = errorText(m_conn, res, failed);
        if (res) PQclear(res);
        if (lost())
            message += QStringLiteral("\nA transação em andamento foi perdida: nada dela foi "
                                      "gravado, e ela não será refeita.");
        throw DatabaseError(message);
    }

    // The connection is gone: whatever transaction it had is gone with it.
    // True when the module's own transaction was among what went.
    bool lost() {
        if (PQstatus(m_conn) != CONNECTION_BAD) return false;
        const bool hadTransaction = m_inTransaction;
        m_inTransaction = false;
        m_nested = false;
        m_prepared.clear();
        return hadTransaction;
    }

private:
    // No transaction is open on the session (the module's or the host's).
    bool idle() const { return PQtransactionStatus(m_conn) == PQTRANS_IDLE; }

    // Statement text (UTF-8) in the session's encoding.
    QByteArray sessionText(const QByteArray& utf8) const { return ClientText(m_conn).encode(utf8); }

    void exec(const char* sql) { checkAndClear(PQexec(m_conn, sql)); }

    // What another session holds is waited for only so long, and only in this
    // transaction of the module's: the session's own setting (the host's, on
    // its connection) is back as it was when the transaction ends.
    void boundLockWaits() {
        // Inside the host's transaction a local setting would outlive the
        // module's savepoint: the host's value is put back at its release.
        if (m_nested) {
            PGresult* res = PQexec(m_conn, "SELECT current_setting('lock_timeout')");
            if (PQresultStatus(res) != PGRES_TUPLES_OK) fail(res);
            m_hostLockTimeout = QByteArray(PQgetvalue(res, 0, 0));
            PQclear(res);
        }
        // 0 would wait for ever; no wait at all is the shortest wait.
        const QByteArray ms = QByteArray::number(std::max(m_lockWaitMs, 1));
        exec(("SET LOCAL lock_timeout = " + ms).constData());
    }
    void restoreLockWaits() {
        const char* value = m_hostLockTimeout.constData();
        PGresult* res = PQexecParams(m_conn, "SELECT set_config('lock_timeout', $1, true)", 1,
                                     nullptr, &value, nullptr, nullptr, 0);
        checkAndClear(res);
    }
    QByteArray m_hostLockTimeout;
    const int m_lockWaitMs = lockWaitMilliseconds();

    // The declared lengths of the server objects' text columns
    // ("SCHEMA.TABLE.COLUMN"), read once, when the session can still read:
    // a refused text names only the length, and a failed statement in a
    // transaction leaves nothing else to ask until it is rolled back.
    const QHash<QString, int>* textLengths() {
        if (!m_textLengthsRead && PQtransactionStatus(m_conn) != PQTRANS_INERROR) {
            PGresult* res =
                PQexec(m_conn, "SELECT upper(n.nspname) || '.' || upper(c.relname) || '.' || "
                               "upper(a.attname), a.atttypmod - 4 FROM pg_catalog.pg_attribute a "
                               "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid JOIN "
                               "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE "
                               "n.nspname IN ('zelta', 'zelta_ven', 'zelta_fis') AND a.attnum > 0 "
                               "AND NOT a.attisdropped AND a.atttypid IN (1042, 1043) AND "
                               "a.atttypmod > 4");
            if (PQresultStatus(res) == PGRES_TUPLES_OK) {
                for (int r = 0; r < PQntuples(res); ++r)
                    m_textLengths.insert(QString::fromUtf8(PQgetvalue(res, r, 0)),
                                         std::atoi(PQgetvalue(res, r, 1)));
                m_textLengthsRead = true;
            }
            PQclear(res);
        }
        return m_textLengthsRead ? &m_textLengths : nullptr;
    }
    QHash<QString, int> m_textLengths;
    bool m_textLengthsRead = false;
    void quietly(const char* sql) {
        if (PQstatus(m_conn) == CONNECTION_OK) PQclear(PQexec(m_conn, sql));
    }

    void checkAndClear(PGresult* res) {
        const ExecStatusType s = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) fail(res);
        PQclear(res);
    }

    // Frees the statements this connection prepared, and only those: the
    // session may hold others of its owner's.
    void forgetPrepared() {
        if (m_prepared.isEmpty()) return;
        QByteArray sql;
        for (const QByteArray& name : std::as_const(m_prepared))
            sql += "DEALLOCATE " + name + ";";
        m_prepared.clear();
        // Refused only on a session whose transaction failed: those stay
        // until the session ends, under names no one else uses.
        quietly(sql.constData());
    }

    // The name of the statement prepared for this text and these types.
    QByteArray prepared(const PgStatement& st, const Bound& bound) {
        QByteArray key = st.sql;
        key += '\x1f';
        for (Oid t : bound.types)
            key += QByteArray::number(t) + ',';
        const ClientText text(m_conn);
        if (!text.utf8()) key += '\x1f' + QByteArray::number(PQclientEncoding(m_conn));
        auto it = m_prepared.constFind(key);
        if (it != m_prepared.constEnd()) return it.value();
        if (m_prepared.size() >= 256) forgetPrepared();
        // Names no other connection of this process uses, on a session that
        // may be shared with the host (or adopted twice).
        static std::atomic<unsigned> counter{0};
        const QByteArray name = "zelta_s" + QByteArray::number(++counter);
        PGresult* res = PQprepare(m_conn, name.constData(), text.encode(st.sql).constData(),
                                  static_cast<int>(bound.types.size()), bound.types.data());
        if (!res || PQresultStatus(res) != PGRES_COMMAND_OK) fail(res);
        PQclear(res);
        m_prepared.insert(key, name);
        return name;
    }

    // The types the server gives the parameters of a statement sent with
    // these (0: the server's choice), asked once per statement.
    std::vector<Oid> serverTypes(const PgStatement& st, const std::vector<Oid>& given,
                                 const ClientText& text) {
        QByteArray key = st.sql;
        key += '\x1f';
        for (Oid t : given)
            key += QByteArray::number(t) + ',';
        auto it = m_serverTypes.constFind(key);
        if (it != m_serverTypes.constEnd()) return it.value();
        std::vector<Oid> types = given;
        // A statement the server refuses must not end the transaction the
        // session is in (the module's, or the host's on its connection).
        const bool inTransaction = !idle();
        if (inTransaction) exec("SAVEPOINT zelta_types");
        for (std::size_t attempt = 0; attempt <= types.size(); ++attempt) {
            if (attempt > 0 && inTransaction) exec("ROLLBACK TO SAVEPOINT zelta_types");
            PGresult* res = PQprepare(m_conn, "", text.encode(st.sql).constData(),
                                      static_cast<int>(types.size()), types.data());
            const bool ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
            const QString state = field(res, PG_DIAG_SQLSTATE, text);
            const QString message = field(res, PG_DIAG_MESSAGE_PRIMARY, text);
            PQclear(res);
            if (ok) {
                PGresult* described = PQdescribePrepared(m_conn, "");
                if (described && PQresultStatus(described) == PGRES_COMMAND_OK &&
                    PQnparams(described) == static_cast<int>(types.size()))
                    for (int i = 0; i < PQnparams(described); ++i)
                        types[i] = PQparamtype(described, i);
                PQclear(described);
                break;
            }
            // "could not determine data type of parameter $n" (indeterminate
            // or ambiguous): text.
            static const QRegularExpression parameter(QStringLiteral("parameter \\$(\\d+)"));
            const auto match = parameter.match(message);
            const std::size_t n = match.hasMatch() ? match.captured(1).toULong() : 0;
            if ((state != QLatin1String("42P18") && state != QLatin1String("42P08")) || n < 1 ||
                n > types.size() || types[n - 1] != 0) {
                // Any other refusal: the statement reports it when it runs.
                types = given;
                break;
            }
            types[n - 1] = kText;
        }
        if (inTransaction) {
            quietly("ROLLBACK TO SAVEPOINT zelta_types");
            quietly("RELEASE SAVEPOINT zelta_types");
        }
        if (m_serverTypes.size() >= 512) m_serverTypes.clear();
        m_serverTypes.insert(key, types);
        return types;
    }

    ResultSet runAtomically(const PgStatement& st, const BoundValues& values, bool wantRows,
                            const QString& original) {
        if (idle()) return run(st, values, wantRows, original);
        exec("SAVEPOINT zelta_stmt");
        try {
            ResultSet rs = run(st, values, wantRows, original);
            exec("RELEASE SAVEPOINT zelta_stmt");
            return rs;
        } catch (...) {
            quietly("ROLLBACK TO SAVEPOINT zelta_stmt");
            quietly("RELEASE SAVEPOINT zelta_stmt");
            throw;
        }
    }

    ResultSet run(const PgStatement& st, const BoundValues& values, bool wantRows,
                  const QString& original) {
        const SessionForm form(m_conn);
        const Bound bound = bindFor(st, values, form.text);
        const QByteArray name = prepared(st, bound);
        if (!PQsendQueryPrepared(m_conn, name.constData(), static_cast<int>(bound.values.size()),
                                 bound.values.data(), bound.lengths.data(), bound.formats.data(),
                                 0))
            fail(nullptr);
        awaitAnswer(m_conn, lockWaitBound());
        PGresult* res = lastResult(m_conn);
        const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(res,
                 {&original, &values,
                  field(res, PG_DIAG_SQLSTATE, form.text) == QLatin1String("22001") ? textLengths()
                                                                                    : nullptr});
        ResultSet result;
        if (status == PGRES_TUPLES_OK && wantRows) {
            describe(res, original, result.columns, form);
            readRows(res, result.columns, result.cells, form);
            result.rowCount = PQntuples(res);
        }
        const char* affected = PQcmdTuples(res);
        result.rowsAffected = affected && *affected ? std::atoi(affected) : 0;
        PQclear(res);
        return result;
    }

    void drainCursors() {
        const std::vector<PgCursor*> open = std::move(m_cursors);
        m_cursors.clear();
        for (PgCursor* c : open)
            c->drain();
    }

    PGconn* m_conn;
    bool m_owned;
    bool m_inTransaction = false; // the module's own (begin .. commit/rollback)
    bool m_nested = false;        // ... under a savepoint in the host's transaction
    QHash<QByteArray, QByteArray> m_prepared;
    QHash<QByteArray, std::vector<Oid>> m_serverTypes;
    std::vector<PgCursor*> m_cursors; // still reading from the server
};

PgCursor::PgCursor(PgConnection* owner, PGconn* conn, const QString& original)
    : m_owner(owner), m_conn(conn), m_original(original), m_form(conn) {}

PgCursor::~PgCursor() {
    if (m_pending) PQclear(m_pending);
    if (m_reading && !m_cursorName.isEmpty()) {
        endDeclared(true);
    } else if (m_reading) {
        // Rows nobody will read: the server stops sending them.
        if (PGcancel* cancel = PQgetCancel(m_conn)) {
            char message[256];
            PQcancel(cancel, message, sizeof message);
            PQfreeCancel(cancel);
        }
        bool ok = true;
        while (PGresult* res = PQgetResult(m_conn)) {
            if (PQresultStatus(res) == PGRES_FATAL_ERROR) ok = false;
            PQclear(res);
        }
        finish(ok);
    }
    if (m_owner) m_owner->forget(this);
}

void PgCursor::start(const QByteArray& name, const Bound& bound, int firstRows, bool savepoint) {
    m_savepoint = savepoint;
    if (!PQsendQueryPrepared(m_conn, name.constData(), static_cast<int>(bound.values.size()),
                             bound.values.data(), bound.lengths.data(), bound.formats.data(), 0)) {
        m_owner->forget(this);
        m_owner->cursorFinished(false, m_savepoint);
        m_owner->fail(nullptr);
    }
    PQsetSingleRowMode(m_conn);
    m_reading = true;
    read(std::max(firstRows, 1), nullptr, 0);
    if (!m_error.isEmpty()) {
        const QString error = m_error;
        throw DatabaseError(error);
    }
    if (!m_described) {
        // Not a query (or no row type came back): nothing to read.
        m_columns.clear();
    }
}

void PgCursor::startDeclared(const QByteArray& statement, const Bound& bound, int firstRows,
                             bool ownTransaction) {
    static std::atomic<unsigned> counter{0};
    m_ownTransaction = ownTransaction;
    m_cursorName = "zelta_c" + QByteArray::number(++counter);
    PGresult* res = PQexec(m_conn, ownTransaction ? "BEGIN" : "SAVEPOINT zelta_stmt");
    if (!res || PQresultStatus(res) != PGRES_COMMAND_OK) {
        m_cursorName.clear();
        m_owner->forget(this);
        m_owner->fail(res);
    }
    PQclear(res);
    m_reading = true;
    const QByteArray sql = "DECLARE " + m_cursorName + " NO SCROLL CURSOR FOR " + statement;
    res = PQexecParams(m_conn, sql.constData(), static_cast<int>(bound.values.size()),
                       bound.types.data(), bound.values.data(), bound.lengths.data(),
                       bound.formats.data(), 0);
    if (!res || PQresultStatus(res) != PGRES_COMMAND_OK) {
        m_error = errorText(m_conn, res);
        PQclear(res);
        endDeclared(false);
        throw DatabaseError(m_error);
    }
    PQclear(res);
    fetchBatch(std::max(firstRows, 1));
}

void PgCursor::described(const PGresult* res) {
    if (m_described) return;
    describe(res, m_original, m_columns, m_form);
    m_described = true;
    m_buffered.reset(static_cast<int>(m_columns.size()));
}

void PgCursor::take(const PGresult* res, CellStore* store, int direct) {
    const int n = PQntuples(res);
    const int first = store ? std::min(direct, n) : 0;
    if (first > 0) appendRows(res, 0, first, m_columns, *store, m_form);
    if (first < n) appendRows(res, first, n, m_columns, m_buffered, m_form);
}

int PgCursor::fetchBatch(int rows) {
    if (!m_error.isEmpty()) throw DatabaseError(m_error);
    if (!m_reading) return 0;
    const QByteArray sql = "FETCH FORWARD " + QByteArray::number(rows) + " FROM " + m_cursorName;
    // A locking query waits for the rows here.
    PGresult* res = execAwaiting(m_conn, sql.constData(), m_owner ? m_owner->lockWaitBound() : 0);
    if (!res || PQresultStatus(res) != PGRES_TUPLES_OK) {
        // Reading again would not start over: the error stays.
        m_error = errorText(m_conn, res);
        PQclear(res);
        endDeclared(false);
        throw DatabaseError(m_error);
    }
    described(res);
    const int got = PQntuples(res);
    if (got > 0) {
        m_pending = res;
        m_pendingAt = 0;
    } else {
        PQclear(res);
    }
    if (got < rows) endDeclared(true);
    return got;
}

int PgCursor::takePending(int maxRows, CellStore& store) {
    if (!m_pending) return 0;
    const int n = PQntuples(m_pending);
    const int take = std::min(maxRows, n - m_pendingAt);
    appendRows(m_pending, m_pendingAt, m_pendingAt + take, m_columns, store, m_form);
    m_pendingAt += take;
    if (m_pendingAt == n) {
        PQclear(m_pending);
        m_pending = nullptr;
    }
    return take;
}

void PgCursor::endDeclared(bool ok) {
    m_reading = false;
    if (ok) {
        quietly(("CLOSE " + m_cursorName).constData());
        quietly(m_ownTransaction ? "COMMIT" : "RELEASE SAVEPOINT zelta_stmt");
    } else if (m_ownTransaction) {
        quietly("ROLLBACK");
    } else {
        quietly("ROLLBACK TO SAVEPOINT zelta_stmt");
        quietly("RELEASE SAVEPOINT zelta_stmt");
    }
    if (m_owner) {
        m_owner->forget(this);
        if (!ok) m_owner->lost();
    }
}

void PgCursor::finish(bool ok) {
    // The rest of the statement's results, up to the end.
    while (PGresult* res = PQgetResult(m_conn))
        PQclear(res);
    m_reading = false;
    if (m_owner) {
        m_owner->forget(this);
        m_owner->cursorFinished(ok, m_savepoint);
        if (!ok) m_owner->lost();
    }
}

int PgCursor::read(int maxRows, CellStore* store, int direct) {
    if (!m_error.isEmpty()) throw DatabaseError(m_error);
    int rows = 0;
    while (m_reading && rows < maxRows) {
        awaitAnswer(m_conn, m_owner ? m_owner->lockWaitBound() : 0);
        PGresult* res = PQgetResult(m_conn);
        if (!res) {
            finish(true);
            break;
        }
        const ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            described(res);
            take(res, store, direct - rows);
            rows += PQntuples(res);
            PQclear(res);
            continue;
        }
        if (status == PGRES_COMMAND_OK) {
            PQclear(res);
            continue;
        }
        // Reading again would not start over: the error stays.
        m_error = errorText(m_conn, res);
        PQclear(res);
        finish(false);
        throw DatabaseError(m_error);
    }
    return rows;
}

void PgCursor::drain() {
    // What the server sent and was not taken yet joins the buffer first.
    takePending(INT_MAX, m_buffered);
    try {
        while (m_reading) {
            if (m_cursorName.isEmpty()) {
                read(4096, nullptr, 0);
            } else {
                fetchBatch(65536);
                takePending(INT_MAX, m_buffered);
            }
        }
    } catch (const DatabaseError&) {
        // Kept for the next fetch.
    }
}

int PgCursor::takeBuffered(int maxRows, CellStore& store) {
    const int take = std::min(maxRows, m_buffered.rows() - m_bufferedAt);
    if (take <= 0) return 0;
    store.appendRows(m_buffered, m_bufferedAt, take);
    m_bufferedAt += take;
    if (m_bufferedAt == m_buffered.rows()) {
        m_buffered.reset(static_cast<int>(m_columns.size()));
        m_bufferedAt = 0;
    }
    return take;
}

int PgCursor::fetchInto(int maxRows, CellStore& store) {
    int rows = takeBuffered(maxRows, store);
    rows += takePending(maxRows - rows, store);
    while (rows < maxRows && m_reading) {
        const int wanted = maxRows - rows;
        if (m_cursorName.isEmpty()) {
            const int got = read(wanted, &store, wanted);
            rows += got;
            if (got == 0) break;
            continue;
        }
        // A batch at least as large as the one before: a list read to its
        // end takes few round trips. What is left over waits as it came.
        const int batch = std::max(wanted, m_nextBatch);
        m_nextBatch = std::min(m_nextBatch * 2, 16384);
        if (fetchBatch(batch) == 0) break;
        rows += takePending(wanted, store);
    }
    if (rows < maxRows && !m_reading && !m_error.isEmpty() && atEndOfBuffer())
        throw DatabaseError(m_error);
    return rows;
}

int PgCursor::fetch(int maxRows, std::vector<QVariant>& cells) {
    // Through a row store of the same columns: the values read back as they
    // were given.
    CellStore rows(static_cast<int>(m_columns.size()));
    const int got = fetchInto(maxRows, rows);
    const int columns = static_cast<int>(m_columns.size());
    cells.reserve(cells.size() + static_cast<std::size_t>(got) * static_cast<std::size_t>(columns));
    for (int r = 0; r < got; ++r)
        for (int c = 0; c < columns; ++c)
            cells.push_back(rows.value(r, c));
    return got;
}

QString loginError(PGconn* conn) {
    const QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (text.contains(QLatin1String("authentication failed")) ||
        text.contains(QLatin1String("no password supplied")))
        return QStringLiteral("ORA-01017: invalid username/password; logon denied\n") + text;
    if (text.contains(QLatin1String("does not exist")))
        return QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier "
                              "specified\n") +
               text;
    return QStringLiteral("ORA-12541: TNS:no listener\n") + text;
}

} // namespace

bool isPostgresServer(const QString& server) {
    const QString s = server.trimmed();
    if (s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return true;
    // "host=... dbname=...": a keyword, an equals sign, and no path separator
    // before it (a directory name may hold '=' too).
    static const QRegularExpression keyword(
        QStringLiteral("^(host|hostaddr|port|dbname|user|service|sslmode|passfile|"
                       "application_name|options|connect_timeout)\\s*="));
    return keyword.match(s).hasMatch();
}

std::shared_ptr<Connection> openPgConnection(const ConnectParams& params) {
    std::vector<const char*> keys;
    std::vector<const char*> values;
    const QByteArray server = params.server.trimmed().toUtf8();
    const QByteArray user = params.user.trimmed().toLower().toUtf8();
    const QByteArray password = params.password.toUtf8();
    keys.push_back("dbname");
    values.push_back(server.constData());
    if (!user.isEmpty()) {
        keys.push_back("user");
        values.push_back(user.constData());
    }
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    keys.push_back("fallback_application_name");
    values.push_back("zelta");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn) throw DatabaseError(QStringLiteral("ORA-12541: sem memória para a conexão"));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString message = loginError(conn);
        PQfinish(conn);
        throw DatabaseError(message);
    }
    auto connection = std::make_shared<PgConnection>(conn, true);
    connection->setUp(!params.create);
    // USER answers the login's Oracle-style name.
    if (!params.create)
        connection->execute(
            QStringLiteral("SELECT ZELTA.ZELTA_LOGON(:u) FROM DUAL"),
            {{QStringLiteral("u"), ParamType::String,
              params.user.isEmpty() ? QString::fromUtf8(PQuser(conn)) : params.user}},
            false);
    return connection;
}

std::shared_ptr<Connection> adoptPgConnection(void* pgconn) {
    auto* conn = static_cast<PGconn*>(pgconn);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        throw DatabaseError(QStringLiteral("Handle de banco de dados inválido (conexão fechada)"));
    auto connection = std::make_shared<PgConnection>(conn, false);
    connection->setUpAdopted();
    return connection;
}

QString pgConnInfoWithoutPassword(const QString& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        if (error) PQfreemem(error);
        // Not shown: it may hold the password it failed to read.
        throw DatabaseError(QStringLiteral("Cadeia de conexão do PostgreSQL inválida"));
    }
    QString out;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || std::strcmp(o->keyword, "password") == 0) continue;
        QString value = QString::fromUtf8(o->val);
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        value.replace(QLatin1Char('\''), QLatin1String("\\'"));
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += QString::fromUtf8(o->keyword) + QStringLiteral("='") + value + QLatin1Char('\'');
    }
    PQconninfoFree(options);
    return out;
}

std::shared_ptr<Connection> openConnection(const ConnectParams& params) {
    if (isPostgresServer(params.server)) return openPgConnection(params);
    return openSqliteConnection(params);
}

void runPgScript(Connection& connection, const QByteArray& sql) {
    auto* pg = dynamic_cast<PgConnection*>(&connection);
    if (!pg) throw DatabaseError(QStringLiteral("Scripts do servidor só rodam no PostgreSQL"));
    pg->script(sql);
}

} // namespace zelta::db
