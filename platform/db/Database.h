#pragma once

#include "platform/db/DbHandle.h"
#include "platform/db/Session.h"
#include "platform/db/Types.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zelta::db {

class Connection;
struct ConnectParams;
class Query;
class Session;

// A database component: a name that datasets refer to, a parameter list for
// its own login, and the connection it works on — its own, or one adopted
// from whoever opened it.
class Database : public QObject {
    Q_OBJECT
public:
    // The session is the caller's "Default" unless given.
    explicit Database(QObject* owner = nullptr, Session* session = &Session::defaultSession());
    ~Database() override;

    Session& session() const { return *m_session; }
    const QString& databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name);
    QString driverName() const { return m_driverName; }
    void setDriverName(const QString& name) { m_driverName = name; }
    bool loginPrompt() const { return m_loginPrompt; }
    void setLoginPrompt(bool on) { m_loginPrompt = on; }

    // "NAME=value" lines. Refused while connected: the list is what a login
    // used, and changing it under an open connection would lie about it.
    const QStringList& params() const { return m_params; }
    void setParams(const QStringList& lines);
    void setParamsText(const QString& text);
    QString paramValue(const QString& name) const; // empty when missing

    bool connected() const { return m_connection != nullptr; }
    bool ownsConnection() const { return connected() && !m_adopted; }

    // Own login from the parameter list, then the after-connect step.
    void open();
    // Closes the datasets and lets go of the connection (an adopted one is
    // only released, never closed).
    void close();
    void closeDataSets();

    // Works on a connection someone else opened; no login, no after-connect.
    void adopt(DbHandle* handle);
    // The connection as a handle others can adopt; null when not connected.
    DbHandle* handle();

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    Connection& connection(); // opens when needed
    // Runs a statement that returns no rows.
    void execute(const QString& sql, const BoundValues& values = {});

    std::function<void(Database&)> afterConnect;

private:
    friend class Query;
    void attach(Query* q);
    void detach(Query* q);
    ConnectParams loginParams() const;
    void reconnect();

    Session* m_session;
    QString m_databaseName;
    QString m_driverName = QStringLiteral("ORACLE");
    bool m_loginPrompt = false;
    QStringList m_params;
    std::shared_ptr<Connection> m_connection;
    bool m_adopted = false;
    std::unique_ptr<DbHandle> m_ownHandle;
    std::vector<Query*> m_dataSets;
};

} // namespace zelta::db
