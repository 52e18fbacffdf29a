#pragma once

#include "platform/core/Exception.h"
#include "platform/soap/Types.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>
#include <optional>

namespace zelta::soap {

// Errors of the web-service layer: a malformed or refused message, a
// registration that does not add up, a transport failure.
class SoapError : public Exception {
public:
    using Exception::Exception;
};

// A fault the service answered with: its code and text, and the detail as
// the service sent it (XML text).
class SoapFault : public SoapError {
public:
    SoapFault(QString code, QString text, QString detail = {});
    const QString& faultCode() const { return m_code; }
    const QString& faultString() const { return m_text; }
    const QString& detail() const { return m_detail; }

private:
    QString m_code;
    QString m_text;
    QString m_detail;
};

// An element a type does not declare, kept as the service sent it: its XML
// text (namespace declarations included, so it stands on its own) and the
// declared member it followed (-1: before the first), counting the members
// of every level from the base down. Written back in the same place.
struct OpenElement {
    int after = -1;
    QString xml;
    // The same place and the same XML (prefixes and declarations aside).
    bool operator==(const OpenElement& o) const;
};

// Whether two XML texts say the same: elements, attributes and text, by
// namespace, whatever prefixes and declarations carry them.
bool sameXml(const QString& a, const QString& b);

// The base of every type class. A type object owns everything below it:
// object members, the objects of its object arrays and its value wrappers.
class TRemotable {
public:
    TRemotable() = default;
    TRemotable(const TRemotable&) = delete;
    TRemotable& operator=(const TRemotable&) = delete;
    virtual ~TRemotable() = default;

    // The class description; null for the value wrappers.
    virtual const ClassInfo* classInfo() const { return nullptr; }

    // Elements of an answer that the type does not declare (a service that
    // added members, or a type whose members are not listed), in the order
    // they came. Sending the object again writes them back unchanged.
    const QList<OpenElement>& openContent() const;
    void addOpenElement(QString xml, int after = -1);
    void clearOpenContent() { m_open.reset(); }

private:
    std::unique_ptr<QList<OpenElement>> m_open;
};

using ObjectArray = QList<TRemotable*>;

template <class T> T* itemAt(const ObjectArray& a, qsizetype i) {
    return static_cast<T*>(a.at(i));
}

// XML dateTime: date, time with fractions of a second, and the time zone
// when the text carried one (an unzoned value stays unzoned on the way back).
class TXSDateTime : public TRemotable {
public:
    TXSDateTime() = default;
    explicit TXSDateTime(const QDateTime& value);
    static TXSDateTime* fromXml(const QString& text); // throws SoapError
    QString toXml() const;

    QDate date;
    QTime time{0, 0};
    std::optional<int> offsetSeconds; // from UTC; none for an unzoned value
    QDateTime asDateTime() const;
    bool operator==(const TXSDateTime& o) const {
        return date == o.date && time == o.time && offsetSeconds == o.offsetSeconds;
    }
};

// XML decimal, kept as its exact text so no digit is lost on the way
// through a double.
class TXSDecimal : public TRemotable {
public:
    TXSDecimal() = default;
    explicit TXSDecimal(const QString& text); // throws SoapError on a malformed number
    static TXSDecimal* fromDouble(double value);
    const QString& toXml() const { return m_text; }
    double toDouble() const { return m_text.toDouble(); }
    bool operator==(const TXSDecimal& o) const { return m_text == o.m_text; }

private:
    QString m_text = QStringLiteral("0");
};

// XML anyType: a value of any type, written with its xsi:type and read by
// it. Null is the nil value. Objects and arrays are owned; copies are deep.
class TVariant {
public:
    enum class Type : quint8 {
        Null,
        String,
        Int,
        Int64,
        Short,
        UByte,
        Bool,
        Double,
        Decimal,  // exact text, as TXSDecimal
        DateTime, // as TXSDateTime
        Bytes,    // base64Binary
        Object,   // a type object of a registered class
        Array,    // a list of variants
        Xml,      // a value of a type this side does not know, kept as its element's XML
    };

    TVariant() = default;
    TVariant(const QString& v);
    TVariant(const char* v) : TVariant(QString::fromUtf8(v)) {}
    TVariant(int v);
    TVariant(qint64 v);
    TVariant(qint16 v);
    TVariant(quint8 v);
    TVariant(bool v);
    TVariant(double v);
    TVariant(const QByteArray& bytes);
    TVariant(QList<TVariant> items);
    static TVariant decimal(const QString& text); // throws SoapError on a malformed number
    static TVariant dateTime(const TXSDateTime& value);
    static TVariant object(TRemotable* owned); // takes ownership; null gives Null
    static TVariant xml(QString element);      // kept XML (see Type::Xml)
    TVariant(const TVariant& o);
    TVariant(TVariant&& o) noexcept;
    TVariant& operator=(const TVariant& o);
    TVariant& operator=(TVariant&& o) noexcept;
    ~TVariant();

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    const QString& text() const { return m_text; }      // String, Xml
    qint64 toInteger() const { return m_int; }          // Int, Int64, Short, UByte
    bool toBool() const { return m_int != 0; }          // Bool
    double toDouble() const { return m_double; }        // Double
    const QByteArray& bytes() const { return m_bytes; } // Bytes
    const TXSDecimal* asDecimal() const;                // Decimal, else null
    const TXSDateTime* asDateTime() const;              // DateTime, else null
    TRemotable* asObject() const;                       // Object, else null
    const QList<TVariant>& items() const;               // Array (empty otherwise)
    QList<TVariant>& items();                           // makes this an Array
    // Gives up the owned object (Object only); the variant becomes Null.
    TRemotable* takeObject();
    bool operator==(const TVariant& o) const;

private:
    Type m_type = Type::Null;
    qint64 m_int = 0;
    double m_double = 0;
    QString m_text;
    QByteArray m_bytes;
    std::unique_ptr<TRemotable> m_owned; // object, date-time or decimal wrapper
    std::unique_ptr<QList<TVariant>> m_items;
};

// Releases what one level of a class owns, in the order the type objects
// have always kept: object arrays first (each element from first to last,
// null slots skipped), then object members and value wrappers, each in
// member order. Generated destructors call it for their own level; the base
// class's destructor then does the same for its level.
void releaseMembers(TRemotable* object, const ClassInfo& level);

// Replaces an owned object member. The previous object is released: keeping
// it alive with nothing pointing at it would only leak it.
template <class T> void replaceOwned(T*& slot, T* value) {
    if (slot != value) delete slot;
    slot = value;
}
void replaceOwnedArray(ObjectArray& slot, ObjectArray value);

// Storage size-agnostic access, for the serializer and the reader.
inline bool isSpecified(TRemotable* object, const MemberInfo& m) {
    return !m.specified || *m.specified(object);
}

// Deep comparison of two type objects by their descriptions (tests, round
// trips); kept undeclared elements included.
bool equalObjects(const TRemotable* a, const TRemotable* b);
// A deep copy of a type object by its description (or of a value wrapper).
TRemotable* cloneObject(const TRemotable* o);
// The same for any value held in the storage its kind names.
bool equalValues(const TypeRef& type, const void* a, const void* b);

} // namespace zelta::soap
