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
bool isSpecified(TRemotable* object, const MemberInfo& m);

// Deep comparison of two type objects by their descriptions (tests, round trips).
bool equalObjects(const TRemotable* a, const TRemotable* b);
// The same for any value held in the storage its kind names.
bool equalValues(const TypeRef& type, const void* a, const void* b);

} // namespace zelta::soap
