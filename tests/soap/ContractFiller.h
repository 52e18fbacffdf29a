/*
 * Builds fully populated values of any described contract type from the registry's type
 * descriptions. Slot holds one value of any kind on the heap, and addr() picks the member that
 * fillValue and nilledObject write through, so a Slot's type must be set before either is used.
 * fillValue writes fixed values for each kind, at or near the limits of each integer width and
 * with text holding XML-special characters. For objects it recurses through filledObject, which
 * walks the whole base chain. nilledObject and FilledArgs then blank the nillable parts, giving
 * either a fully filled or a nil argument set for one operation.
 */
#pragma once

// Fills any value of a contract through its description: every optional
// member set, two items in every array, objects nested a few levels deep.
#include "platform/soap/Remotable.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace zelta::soap::test {

// Storage for one value of any kind, released with it.
struct Slot {
    QString text;
    int i = 0;
    qint64 l = 0;
    bool b = false;
    double d = 0;
    quint8 u = 0;
    qint16 h = 0;
    // Owned and deleted in the destructor; object, date-time and decimal kinds all keep their
    // pointer here.
    TRemotable* object = nullptr;
    // Owned items, each deleted in the destructor through qDeleteAll.
    ObjectArray objects;
    QStringList texts;
    QList<int> ints;
    QList<qint64> longs;
    QByteArray bytes;
    TVariant variant;
    QList<TVariant> variants;
    std::optional<int> oi;
    std::optional<qint64> ol;
    std::optional<bool> ob;
    std::optional<double> od;
    std::optional<quint8> ou;
    std::optional<qint16> oh;
    // Chooses the member addr() returns; set it before calling addr() or filling the address it
    // gives.
    TypeRef type;

    Slot() = default;
    // Not copyable: the destructor deletes object and every item of objects, so a copy would
    // delete them a second time.
    Slot(const Slot&) = delete;
    ~Slot() {
        delete object;
        qDeleteAll(objects);
    }
    // Nullable integer, enum, bool, double, byte and short kinds map to the std::optional members.
    // Any other nullable kind falls through to the plain mapping, so a nullable string still lands
    // in text.
    void* addr() {
        if (type.nullable) {
            switch (type.kind) {
            case Kind::Int:
            case Kind::Enum:
                return &oi;
            case Kind::Int64:
                return &ol;
            case Kind::Bool:
                return &ob;
            case Kind::Double:
                return &od;
            case Kind::UByte:
                return &ou;
            case Kind::Short:
                return &oh;
            default:
                break;
            }
        }
        switch (type.kind) {
        case Kind::Variant:
            return &variant;
        case Kind::String:
        case Kind::XmlDocument:
            return &text;
        case Kind::Int:
        case Kind::Enum:
            return &i;
        case Kind::Int64:
            return &l;
        case Kind::Bool:
            return &b;
        case Kind::Double:
            return &d;
        case Kind::UByte:
            return &u;
        case Kind::Short:
            return &h;
        case Kind::Bytes:
            return &bytes;
        case Kind::Object:
        case Kind::DateTime:
        case Kind::Decimal:
            return &object;
        case Kind::Array:
            // Arrays are mapped by item kind: Object, String, Int or Enum, Int64 and Variant items
            // each have their own list. Every other item kind shares bytes, which is what
            // fillValue writes for them.
            switch (type.array()->item.kind) {
            case Kind::Object:
                return &objects;
            case Kind::String:
                return &texts;
            case Kind::Int:
            case Kind::Enum:
                return &ints;
            case Kind::Int64:
                return &longs;
            case Kind::Variant:
                return &variants;
            default:
                return &bytes;
            }
        }
        // Kinds without a case here yield no address.
        return nullptr;
    }
};

// Declared ahead because filledObject and fillValue call each other.
void fillValue(const TypeRef& t, void* addr, int depth);

// Creates an instance of cls and fills every member of the class and of each base in turn, writing
// at each member's field address in o. Each object level adds one to depth. Starting from 0,
// filledObject runs at depths 0 to 4, and at depth 4 it skips object and array members, so a type
// that contains itself stops after five levels.
inline TRemotable* filledObject(const ClassInfo* cls, int depth) {
    TRemotable* o = cls->create();
    for (const ClassInfo* c = cls; c; c = c->base) {
        for (int i = 0; i < c->memberCount; ++i) {
            const MemberInfo& m = c->members[i];
            // Deep enough: a type that holds itself would never end.
            if (depth > 3 && (m.type.kind == Kind::Object || m.type.kind == Kind::Array)) continue;
            fillValue(m.type, m.field(o), depth + 1);
            // Members that have a specified flag get it set, so each filled member is marked as
            // given.
            if (m.specified) *m.specified(o) = true;
        }
    }
    return o;
}

// Any value: a list of a text, a number, a decimal and a date-time.
inline TVariant filledVariant(int depth) {
    // The text mixes <, & and >, which XML output has to escape, and includes depth so nested
    // values differ. The unique_ptr deletes the parsed date-time at the end of this statement,
    // after TVariant::dateTime has received the dereferenced object.
    return TVariant(
        QList<TVariant>{TVariant(QStringLiteral("valor %1 <&>").arg(depth)), TVariant(qint64(-7)),
                        TVariant::decimal(QStringLiteral("10.50")),
                        TVariant::dateTime(*std::unique_ptr<TXSDateTime>(
                            TXSDateTime::fromXml(QStringLiteral("2026-12-15T08:30:00Z"))))});
}

// Writes a fixed value for t through addr, which must point at the C++ type that Slot::addr or the
// member's field uses for that kind. Nullable scalars get values other than their plain
// counterparts: false vs true, 0 vs 255, 32767 vs -32768. Nullable kinds without a case here fall
// through to the plain switch.
inline void fillValue(const TypeRef& t, void* addr, int depth) {
    if (t.nullable) {
        switch (t.kind) {
        // 7 plus depth: 7 at depth 0, 9 at depth 2.
        case Kind::Int:
            *static_cast<std::optional<int>*>(addr) = 7 + depth;
            return;
        // The last literal's index: an enumeration with count 3 gives 2.
        case Kind::Enum:
            *static_cast<std::optional<int>*>(addr) = t.enumeration()->count - 1;
            return;
        // Minus 9007199254740993, which is 2^53 + 1 and so has no exact double representation; the
        // plain case below uses the positive value.
        case Kind::Int64:
            *static_cast<std::optional<qint64>*>(addr) = -9007199254740993LL;
            return;
        case Kind::Bool:
            *static_cast<std::optional<bool>*>(addr) = false;
            return;
        case Kind::Double:
            *static_cast<std::optional<double>*>(addr) = -0.5;
            return;
        case Kind::UByte:
            *static_cast<std::optional<quint8>*>(addr) = 0;
            return;
        case Kind::Short:
            *static_cast<std::optional<qint16>*>(addr) = 32767;
            return;
        default:
            break;
        }
    }
    switch (t.kind) {
    case Kind::Variant:
        *static_cast<TVariant*>(addr) = filledVariant(depth);
        return;
    case Kind::String:
        *static_cast<QString*>(addr) = QStringLiteral("Conteúdo <&> %1").arg(depth);
        return;
    case Kind::XmlDocument:
        *static_cast<QString*>(addr) =
            QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" id=\"d\"/>");
        return;
    // One above INT_MIN plus depth: -2147483647 at depth 0, -2147483645 at depth 2.
    case Kind::Int:
        *static_cast<int*>(addr) = -2147483647 + depth;
        return;
    case Kind::Enum:
        *static_cast<int*>(addr) = t.enumeration()->count - 1;
        return;
    case Kind::Int64:
        *static_cast<qint64*>(addr) = 9007199254740993LL;
        return;
    case Kind::Bool:
        *static_cast<bool*>(addr) = true;
        return;
    case Kind::Double:
        *static_cast<double*>(addr) = 0.1;
        return;
    case Kind::UByte:
        *static_cast<quint8*>(addr) = 255;
        return;
    case Kind::Short:
        *static_cast<qint16*>(addr) = -32768;
        return;
    // The explicit length keeps all three bytes, the first of which is zero.
    case Kind::Bytes:
        *static_cast<QByteArray*>(addr) = QByteArray("\0\1\2", 3);
        return;
    case Kind::DateTime:
        replaceOwned(*static_cast<TRemotable**>(addr),
                     static_cast<TRemotable*>(
                         TXSDateTime::fromXml(QStringLiteral("2026-12-15T08:30:00.5-03:00"))));
        return;
    case Kind::Decimal:
        replaceOwned(*static_cast<TRemotable**>(addr),
                     static_cast<TRemotable*>(new TXSDecimal(QStringLiteral("-1234.0500"))));
        return;
    case Kind::Object:
        // Passes the same depth; filledObject adds one for the members it fills.
        replaceOwned(*static_cast<TRemotable**>(addr), filledObject(t.cls(), depth));
        return;
    // Each list gets two items that differ: two separately created objects, the last and first
    // enum literal, a filled variant and a null one. Any other item kind is written as raw bytes,
    // matching Slot::addr's fallback, with an explicit length so the zero byte is kept.
    case Kind::Array: {
        const TypeRef& item = t.array()->item;
        if (item.kind == Kind::Object) {
            replaceOwnedArray(*static_cast<ObjectArray*>(addr),
                              {filledObject(item.cls(), depth), filledObject(item.cls(), depth)});
        } else if (item.kind == Kind::String) {
            *static_cast<QStringList*>(addr) = {QStringLiteral("a"), QStringLiteral("b")};
        } else if (item.kind == Kind::Int) {
            *static_cast<QList<int>*>(addr) = {1, -1};
        } else if (item.kind == Kind::Enum) {
            *static_cast<QList<int>*>(addr) = {item.enumeration()->count - 1, 0};
        } else if (item.kind == Kind::Variant) {
            *static_cast<QList<TVariant>*>(addr) = {filledVariant(depth), TVariant()};
        } else if (item.kind == Kind::Int64) {
            *static_cast<QList<qint64>*>(addr) = {1, -1};
        } else {
            *static_cast<QByteArray*>(addr) = QByteArray("\xff\x00", 2);
        }
        return;
    }
    }
}

// Every member of an object specified, and nil wherever it may be: null
// texts, objects, wrappers and values of any type, nullable values empty.
inline TRemotable* nilledObject(const ClassInfo* cls, int depth) {
    // Starts fully filled, so specified flags stay set and a nilled member still counts as given.
    // Only members flagged Nillable are then blanked, walking the same base chain.
    TRemotable* o = filledObject(cls, depth);
    for (const ClassInfo* c = cls; c; c = c->base) {
        for (int i = 0; i < c->memberCount; ++i) {
            const MemberInfo& m = c->members[i];
            if (!(m.flags & Nillable)) continue;
            void* addr = m.field(o);
            // Nullable scalars are emptied. A nullable member of any other kind matches no case
            // and, through continue, keeps its filled value.
            if (m.type.nullable) {
                switch (m.type.kind) {
                case Kind::Int:
                case Kind::Enum:
                    static_cast<std::optional<int>*>(addr)->reset();
                    break;
                case Kind::Int64:
                    static_cast<std::optional<qint64>*>(addr)->reset();
                    break;
                case Kind::Bool:
                    static_cast<std::optional<bool>*>(addr)->reset();
                    break;
                case Kind::Double:
                    static_cast<std::optional<double>*>(addr)->reset();
                    break;
                case Kind::UByte:
                    static_cast<std::optional<quint8>*>(addr)->reset();
                    break;
                case Kind::Short:
                    static_cast<std::optional<qint16>*>(addr)->reset();
                    break;
                default:
                    break;
                }
                continue;
            }
            // Plain kinds: strings become null QStrings rather than just empty ones, pointer kinds
            // drop their object and variants become null. Arrays, bytes and scalars stay filled.
            switch (m.type.kind) {
            case Kind::String:
                *static_cast<QString*>(addr) = QString();
                break;
            case Kind::Object:
            case Kind::DateTime:
            case Kind::Decimal:
                replaceOwned(*static_cast<TRemotable**>(addr), static_cast<TRemotable*>(nullptr));
                break;
            case Kind::Variant:
                *static_cast<TVariant*>(addr) = TVariant();
                break;
            default:
                break;
            }
        }
    }
    return o;
}

// One argument per declared parameter: filled completely, or nil wherever
// it may be.
struct FilledArgs {
    // One heap Slot per parameter. The Slot itself does not move when the vector grows, so the
    // pointers in addrs stay valid.
    std::vector<std::unique_ptr<Slot>> values;
    // addrs[i] points into values[i], in parameter order.
    std::vector<void*> addrs;
    explicit FilledArgs(const OperationInfo& op, bool nil = false) {
        for (int i = 0; i < op.paramCount; ++i) {
            auto s = std::make_unique<Slot>();
            // The type is set first, since addr() depends on it.
            s->type = op.params[i].type;
            fillValue(s->type, s->addr(), 0);
            // With nil, what was just filled is replaced: an object parameter by a nilledObject, a
            // variant or a text by null, a nullable scalar by empty. Other kinds keep their filled
            // value.
            if (nil) {
                if (s->type.kind == Kind::Object) {
                    replaceOwned(s->object, nilledObject(s->type.cls(), 0));
                } else if (s->type.kind == Kind::Variant) {
                    s->variant = TVariant();
                } else if (s->type.kind == Kind::String) {
                    s->text = QString();
                } else if (s->type.nullable) {
                    // All six optionals are reset; only the one addr() picks was ever set.
                    s->oi.reset(), s->ol.reset(), s->ob.reset(), s->od.reset(), s->ou.reset(),
                        s->oh.reset();
                }
            }
            // Taken after nilling; the type is unchanged, so this is the same member fillValue
            // wrote.
            addrs.push_back(s->addr());
            values.push_back(std::move(s));
        }
    }
};

} // namespace zelta::soap::test
