#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>
#include <memory>

namespace zelta::db {
class Query;
}

namespace zelta {

// The ERP's small shared routines. Each runs its own query on "Data_Base"
// and frees it before returning; none keeps state between calls.

// The database server's current date and time.
QDateTime DataHoraServidor();
// The session's current company (integer; a null company reads as 0).
QVariant EmpresaAtual();
// The company's name in capitals (a-z only; accented letters keep their case),
// "<Todas>" for a code <= 0, empty when no company has the code.
QString NomeEmpresa(double codigoEmpresa);
// The current company's logo, owned by the caller; null when there is none or
// it cannot be read.
std::unique_ptr<QImage> LogotipoEmpresa();
// The next value of a sequence; every failure reads "Sequence <name> não existe!".
double ProximoSequencial(const QString& sequencia);
// The column of the first row whose key matches, or Null. Table, column, key
// column and condition are program constants, never user text.
QVariant BuscaCampo(const QString& tabela, const QString& campo, const QString& chave,
                    const QString& condicao, const QVariant& valor);
// True when the query's current record holds unsaved changes.
bool RegistroAlterado(const db::Query* query);
// The second value when the condition is true, the third when false.
QVariant IIF(const QVariant& condicao, const QVariant& verdadeiro, const QVariant& falso);
// The session-parameter rows as "NAME=value" lines; the rows are deleted.
QString LeParametrosSessao();

// Variant to Boolean with the platform's rules; Null or text that is no
// Boolean or number is an error.
bool variantToBool(const QVariant& v);

} // namespace zelta
