#include "platform/db/Database.h"

#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"

#include <algorithm>

namespace zelta::db {

Database::Database(QObject* owner, Session* session)
    : QObject(owner), m_session(session ? session : &Session::defaultSession()) {
    m_session->add(this);
}

Database::~Database() {
    try {
        close();
    } catch (...) {
        // Destruction must not throw; the connection is gone either way.
    }
    for (Query* q : m_dataSets)
        q->databaseDestroyed(this);
    m_session->remove(this);
}

void Database::setDatabaseName(const QString& name) {
    if (connected())
        throw DatabaseError(
            QStringLiteral("Não é possível alterar o nome de um banco de dados conectado"));
    m_databaseName = name;
}

void Database::setParams(const QStringList& lines) {
    if (connected())
        throw DatabaseError(
            QStringLiteral(
                "Não é possível alterar os parâmetros de um banco de dados conectado (%1)")
                .arg(m_databaseName));
    m_params = lines;
}

void Database::setParamsText(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    setParams(lines);
}

QString Database::paramValue(const QString& name) const {
    for (const QString& line : m_params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq);
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

ConnectParams Database::loginParams() const {
    ConnectParams cp;
    cp.server = paramValue(QStringLiteral("SERVER NAME"));
    cp.user = paramValue(QStringLiteral("USER NAME"));
    cp.password = paramValue(QStringLiteral("PASSWORD"));
    return cp;
}

void Database::open() {
    if (connected()) return;
    m_connection = openConnection(loginParams());
    m_adopted = false;
    // A failing after-connect step leaves the connection open with the steps
    // before it done; the dataset that caused the login gets the error.
    if (afterConnect) afterConnect(*this);
}

void Database::reconnect() {
    // The server went away under an own login: the next action logs in
    // again, once, and the session is put back into the ERP's context. What
    // a transaction held is gone and was reported when it went; nothing of
    // it is run again. Datasets keep the rows they had read; one that still
    // had rows to read reports the loss when asked for them.
    std::shared_ptr<Connection> fresh;
    try {
        fresh = openConnection(loginParams());
    } catch (const DatabaseError& e) {
        // Still lost: the action after this one tries again.
        throw DatabaseError(QString::fromLatin1(kConnectionLost) + QLatin1Char('\n') + e.message());
    }
    m_connection = std::move(fresh);
    if (m_ownHandle) m_ownHandle->connection = m_connection;
    if (afterConnect) afterConnect(*this);
}

void Database::closeDataSets() {
    const std::vector<Query*> sets = m_dataSets;
    for (Query* q : sets)
        q->close();
}

void Database::close() {
    if (!connected()) return;
    closeDataSets();
    m_ownHandle.reset();
    m_connection.reset();
    m_adopted = false;
}

void Database::adopt(DbHandle* handle) {
    if (!handle || !handle->connection)
        throw DatabaseError(QStringLiteral("Handle de banco de dados inválido (nulo)"));
    // The host's handle comes from its own "Default" session: the same
    // engine session by name, though the module keeps its own names.
    if (!handle->session ||
        handle->session->name().compare(m_session->name(), Qt::CaseInsensitive) != 0)
        throw DatabaseError(
            QStringLiteral(
                "O handle pertence a outra sessão (%1); o banco %2 trabalha na sessão %3")
                .arg(handle->session ? handle->session->name() : QStringLiteral("?"),
                     m_databaseName, m_session->name()));
    close();
    m_connection = handle->connection;
    m_adopted = true;
}

DbHandle* Database::handle() {
    if (!connected()) return nullptr;
    if (!m_ownHandle) {
        m_ownHandle = std::make_unique<DbHandle>();
        m_ownHandle->session = m_session;
        m_ownHandle->connection = m_connection;
    }
    return m_ownHandle.get();
}

Connection& Database::connection() {
    if (!connected())
        open();
    else if (!m_adopted && m_connection->isLost())
        reconnect();
    // A connection someone else opened stays theirs to open again.
    return *m_connection;
}

void Database::startTransaction() {
    connection().begin();
}

void Database::commit() {
    if (!inTransaction()) throw DatabaseError(QStringLiteral("Nenhuma transação ativa"));
    m_connection->commit();
}

void Database::rollback() {
    if (!inTransaction()) throw DatabaseError(QStringLiteral("Nenhuma transação ativa"));
    m_connection->rollback();
}

bool Database::inTransaction() const {
    return m_connection && m_connection->inTransaction();
}

void Database::execute(const QString& sql, const BoundValues& values) {
    connection().execute(sql, values, false);
}

void Database::attach(Query* q) {
    if (std::find(m_dataSets.begin(), m_dataSets.end(), q) == m_dataSets.end())
        m_dataSets.push_back(q);
}

void Database::detach(Query* q) {
    m_dataSets.erase(std::remove(m_dataSets.begin(), m_dataSets.end(), q), m_dataSets.end());
}

} // namespace zelta::db
