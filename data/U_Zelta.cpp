/*
 * Each helper builds a StatementQuery on the module's alias, runs one statement, reads a named
 * column and returns a plain value. The helpers differ in how they handle failure. LogotipoEmpresa
 * turns every exception into a null image, and ProximoSequencial rewrites std::exception into one
 * message. The others let query errors reach the caller. variantToBool and IIF only convert values
 * and never touch the database.
 */
#include "data/U_Zelta.h"

#include "platform/core/Exception.h"
#include "platform/core/Formats.h"
#include "platform/db/Query.h"

#include <QStringList>

namespace zelta {

namespace {

// Queries made for one statement name the module's database by its alias.
class StatementQuery : public db::Query {
public:
    // The default alias lets every helper below write just StatementQuery q; a caller may pass
    // another alias to reach a different database.
    explicit StatementQuery(const QString& databaseName = QStringLiteral("Data_Base")) {
        setDatabaseName(databaseName);
    }
};

// Strips every character with code 32 or less from both ends, which covers ASCII control
// characters that QString::trimmed leaves alone. Example: "\tSEQ_X \n" gives "SEQ_X"; a string
// made only of such characters gives an empty string once b meets e.
QString trimControl(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

} // namespace

// SYSDATE is taken on the server, so the result follows the database host's clock, not the client
// machine's.
QDateTime DataHoraServidor() {
    StatementQuery q;
    q.sql().add(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

QVariant EmpresaAtual() {
    StatementQuery q;
    q.sql().add(QStringLiteral("select ZELTA.PKG_ZELTA.Get_Empresa EMPRESA from dual"));
    q.open();
    return QVariant(static_cast<int>(q.fieldByName(QStringLiteral("EMPRESA")).asInteger()));
}

QString NomeEmpresa(double codigoEmpresa) {
    // Codes of zero or below return before any query is built, so they never reach the database.
    if (codigoEmpresa <= 0) return QStringLiteral("<Todas>");
    StatementQuery q;
    q.sql().add(QStringLiteral(
        "select RAZAO_SOCIAL NOME from ZELTA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigoEmpresa);
    q.open();
    QString name = q.fieldByName(QStringLiteral("NOME")).asString();
    // Only ASCII a to z are shifted by the fixed 'a' to 'A' offset instead of QString::toUpper.
    // Example: "Café ltda" becomes "CAFé LTDA".
    for (QChar& c : name)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return name;
}

std::unique_ptr<QImage> LogotipoEmpresa() {
    try {
        StatementQuery q;
        q.sql().add(QStringLiteral("SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA"));
        // The company is resolved on the server through the session package, the same source
        // EmpresaAtual reads, so no code is passed from the client.
        q.sql().add(QStringLiteral(" WHERE CODIGO_EMPRESA = ZELTA.PKG_ZELTA.GET_EMPRESA"));
        q.open();
        // Three separate paths give nullptr: no row for the company, a NULL LOGOTIPO column, and
        // bytes QImage cannot decode; any exception ends the same way.
        if (q.isEmpty()) return nullptr;
        const db::Field& logo = q.fieldByName(QStringLiteral("LOGOTIPO"));
        if (logo.isNull()) return nullptr;
        auto image = std::make_unique<QImage>();
        if (!image->loadFromData(logo.asBytes()) || image->isNull()) return nullptr;
        return image;
    } catch (...) {
        // A missing or unreadable logo only means a report without a picture.
        return nullptr;
    }
}

double ProximoSequencial(const QString& sequencia) {
    // Trimmed once so both the SQL text and the error message carry the bare sequence name.
    const QString name = trimControl(sequencia);
    try {
        StatementQuery q;
        q.sql().add(QStringLiteral("SELECT ") + name +
                    QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL"));
        q.open();
        return q.fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const std::exception&) {
        throw Exception(QStringLiteral("Sequence ") + name + QStringLiteral(" não existe!"));
    }
}

QVariant BuscaCampo(const QString& tabela, const QString& campo, const QString& chave,
                    const QString& condicao, const QVariant& valor) {
    StatementQuery q;
    // Only the key value is a bind parameter; table, column, key column and condition are spliced
    // into the text. The extra condition is wrapped in parentheses so an OR inside it stays under
    // the AND.
    q.sql().add(QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + tabela +
                QStringLiteral(" WHERE ") + chave + QStringLiteral(" = :1"));
    if (!condicao.isEmpty()) q.sql().add(QStringLiteral("AND (") + condicao + QLatin1Char(')'));
    QString keyText;
    // Doubles are formatted with floatToString and everything else with QVariant::toString, so the
    // key is always bound as a string parameter.
    if (valor.typeId() == QMetaType::Double)
        keyText = floatToString(valor.toDouble());
    else
        keyText = valor.toString();
    q.paramByName(QStringLiteral("1")).setAsString(keyText);
    q.open();
    // No row and a NULL or invalid first column both give an invalid QVariant, so a caller cannot
    // tell them apart. Only fields(0) is read, even when campo lists several columns.
    if (q.isEmpty()) return QVariant();
    const QVariant v = q.fields(0).value();
    if (!v.isValid() || v.isNull()) return QVariant();
    return v;
}

// Blob fields count only through their modified flag. Other fields compare old and new display
// text in Edit, and count any non-null value in Insert. In any other state only a modified blob
// reports a change.
bool RegistroAlterado(const db::Query* query) {
    if (!query || !query->active() || query->isEmpty()) return false;
    const db::DataSetState st = query->state();
    for (int i = 0; i < query->fieldCount(); ++i) {
        const db::Field& f = query->fields(i);
        if (f.isBlob()) {
            if (f.blobModified()) return true;
            continue;
        }
        if (st == db::DataSetState::Edit) {
            if (db::Field::displayText(f.value(), f.dataType()) !=
                db::Field::displayText(f.oldValue(), f.dataType()))
                return true;
        } else if (st == db::DataSetState::Insert) {
            // An inserted record whose fields are all null still reads as unchanged.
            if (!f.isNull()) return true;
        }
    }
    return false;
}

bool variantToBool(const QVariant& v) {
    // Rejected before the type switch, so IIF with a null condition throws instead of picking the
    // false branch.
    if (!v.isValid() || v.isNull())
        throw Exception(
            QStringLiteral("Could not convert variant of type (Null) into type (Boolean)"));
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        // Every integer width reduces to a non-zero test: -1 and 5 give true, 0 gives false.
        return v.toLongLong() != 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble() != 0.0;
    default:
        break;
    }
    // Other types, strings included, are judged by trimmed text: true or false in any case, then
    // any number tryStrToFloat accepts. Example: " TRUE " gives true, "0" false, "2.5" true, and
    // "yes" throws.
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    double d = 0;
    if (tryStrToFloat(s, d)) return d != 0.0;
    throw Exception(
        QStringLiteral("Could not convert variant of type (String) into type (Boolean)"));
}

QVariant IIF(const QVariant& condicao, const QVariant& verdadeiro, const QVariant& falso) {
    // Both branch values arrive already evaluated; only the condition's conversion can throw here.
    return variantToBool(condicao) ? verdadeiro : falso;
}

QString LeParametrosSessao() {
    QStringList lines;
    {
        StatementQuery q;
        q.sql().add(QStringLiteral(
            "select * from zelta.zelta_session where name like '*BDE*%' order by n_value"));
        q.open();
        // Field references are fetched once and read again on each row as the cursor moves.
        const db::Field& name = q.fieldByName(QStringLiteral("NAME"));
        const db::Field& value = q.fieldByName(QStringLiteral("C_VALUE"));
        for (q.first(); !q.eof(); q.next())
            lines << name.asString().remove(QStringLiteral("*BDE*")) + QLatin1Char('=') +
                         value.asString();
    }
    StatementQuery del;
    del.sql().add(QStringLiteral("delete zelta.zelta_session where name like '*BDE*%'"));
    // Reached only after every row was read; if the read throws, nothing is deleted.
    del.execSQL();
    return lines.join(QLatin1Char('\n'));
}

} // namespace zelta
