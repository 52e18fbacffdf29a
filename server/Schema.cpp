#include "ServerObjects.h"
#include "Session.h"

namespace zelta::server {

namespace {

// Raised whenever the objects below change, so an older database is brought up
// to date when it is opened.
constexpr int kSchemaVersion = 4;

// Views and foreign keys of an attached schema may only name objects of that
// same schema, so everything they refer to lives beside them and is named
// without a schema inside their definitions.
constexpr const char* kObjects[] = {
    // Roles the ERP grants by password; only a salt and a slow hash are kept.
    "CREATE TABLE IF NOT EXISTS ZELTA.ZELTA_ROLE ("
    " ROLE_NAME VARCHAR2(30) NOT NULL PRIMARY KEY,"
    " PASSWORD_SALT VARCHAR2(64),"
    " PASSWORD_HASH VARCHAR2(128),"
    " HASH_ITERATIONS INTEGER)",

    "CREATE TABLE IF NOT EXISTS ZELTA_FIS.EMPRESA ("
    " CODIGO_EMPRESA NUMBER NOT NULL PRIMARY KEY,"
    " RAZAO_SOCIAL VARCHAR2(100),"
    " LOGOTIPO BLOB)",

    "CREATE TABLE IF NOT EXISTS ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC ("
    " ID_LAYOUT_ARQUIVO_EXP_REC NUMBER NOT NULL PRIMARY KEY,"
    " DESCRICAO VARCHAR2(100) NOT NULL,"
    " EXPEDICAO NUMBER DEFAULT 0,"
    " RECEPCAO NUMBER DEFAULT 0,"
    " FORMATO VARCHAR2(1),"
    " ATIVO NUMBER DEFAULT 1,"
    " USO_INTERNO NUMBER DEFAULT 0)",

    "CREATE TABLE IF NOT EXISTS ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS ("
    " ID_LAYOUT_EXP_REC_CAMPOS NUMBER NOT NULL PRIMARY KEY,"
    " ID_LAYOUT_ARQUIVO_EXP_REC NUMBER NOT NULL"
    "  REFERENCES LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC),"
    " CAMPO VARCHAR2(50) NOT NULL,"
    " FORMATO VARCHAR2(100),"
    " ORDEM INTEGER)",

    "CREATE INDEX IF NOT EXISTS ZELTA_VEN.IX_LAYOUT_EXP_REC_CAMPOS_LAYOUT"
    " ON LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_ARQUIVO_EXP_REC, ORDEM)",

    // The catalogue of fields a shipping or receiving file can carry.
    "CREATE TABLE IF NOT EXISTS ZELTA_VEN.EXP_EXPEDICAO_CAMPOS ("
    " CAMPO VARCHAR2(50) NOT NULL PRIMARY KEY,"
    " DESCRICAO VARCHAR2(100) NOT NULL,"
    " FORMATO_PADRAO VARCHAR2(100),"
    " PERMITE_EDICAO VARCHAR2(1) DEFAULT 'N' NOT NULL)",

    "CREATE VIEW IF NOT EXISTS ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP AS"
    " SELECT DESCRICAO, CAMPO, FORMATO_PADRAO, PERMITE_EDICAO"
    " FROM EXP_EXPEDICAO_CAMPOS",
};

int schemaVersion(sqlite3* db) {
    Statement version(db, "PRAGMA ZELTA.user_version");
    return version.step() ? static_cast<int>(version.integer(0)) : 0;
}

} // namespace

void createSchema(sqlite3* db) {
    if (schemaVersion(db) >= kSchemaVersion) return;

    // All or nothing; an immediate transaction keeps a second process that
    // starts at the same time waiting until the objects exist.
    const bool ownTransaction = sqlite3_get_autocommit(db) != 0;
    if (ownTransaction)
        execute(db, "BEGIN IMMEDIATE");
    else
        execute(db, "SAVEPOINT zelta_create_schema");
    try {
        if (schemaVersion(db) < kSchemaVersion) {
            for (const char* sql : kObjects)
                execute(db, sql);
            // Versions before kept rows that belong to one session in tables
            // every connection shared (the session rows until 1, the
            // accounting's inconsistencies until 2): each connection has its
            // own now, and rows left in the shared ones belong to nobody.
            execute(db, "DROP TABLE IF EXISTS ZELTA.ZELTA_SESSION");
            execute(db, "DROP TABLE IF EXISTS ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO");
            execute(db, "DROP TABLE IF EXISTS ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA");
            Statement role(db, "INSERT OR IGNORE INTO ZELTA.ZELTA_ROLE (ROLE_NAME) VALUES (?1)");
            role.bind(1, std::string("ZELTA_USER")).run();
            // Version 4: text columns refuse what is longer than declared.
            for (const auto& f : kSchemaFiles)
                enforceTextLengths(db, f.schema);
            execute(db, "PRAGMA ZELTA.user_version = 4");
            static_assert(kSchemaVersion == 4, "update the version written above");
        }
        execute(db, ownTransaction ? "COMMIT" : "RELEASE zelta_create_schema");
    } catch (...) {
        if (ownTransaction) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            sqlite3_exec(db, "ROLLBACK TO zelta_create_schema", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "RELEASE zelta_create_schema", nullptr, nullptr, nullptr);
        }
        throw;
    }
}

void createSessionTables(sqlite3* db) {
    // The tables of kSessionTables: on the ERP's server their rows belong to
    // the session that wrote them, so here each connection has its own, in
    // its temp schema (the SQL rewriter maps the names there).

    // The rows the host leaves for the module on its own connection
    // (ZELTA.ZELTA_SESSION).
    execute(db, "CREATE TEMP TABLE IF NOT EXISTS ZELTA_SESSION ("
                " NAME VARCHAR2(100),"
                " C_VALUE VARCHAR2(4000),"
                " N_VALUE NUMBER)");

    // The inconsistencies of the online accounting: the module lists them on
    // its screen and then deletes every row it sees, so another user's must
    // never be among them (ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO).
    execute(db, "CREATE TEMP TABLE IF NOT EXISTS INCONSISTENCIA_CONTABILIZACAO ("
                " CODIGO_EMPRESA NUMBER,"
                " DATA DATE,"
                " CHAVE VARCHAR2(50),"
                " ESPECIE VARCHAR2(50),"
                " DOCUMENTO VARCHAR2(50),"
                " DESCRICAO_ERRO VARCHAR2(4000))");

    // What the online accounting collected in the session, until it is stored
    // (grava_inconsistencia) or dropped (zera_inconsistencia)
    // (ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA).
    execute(db, "CREATE TEMP TABLE IF NOT EXISTS INCONSISTENCIA_CONTABIL_COLETA ("
                " CODIGO_EMPRESA NUMBER,"
                " DATA DATE,"
                " CHAVE VARCHAR2(50),"
                " ESPECIE VARCHAR2(50),"
                " DOCUMENTO VARCHAR2(50),"
                " DESCRICAO_ERRO VARCHAR2(4000))");

    enforceTextLengths(db, "temp");
}

} // namespace zelta::server
