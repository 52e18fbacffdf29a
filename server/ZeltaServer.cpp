// Entry point of the embedded server and the routines it registers on every
// connection that loads it.
#include "ErrorMessages.h"
#include "OracleFunctions.h"
#include "RolePassword.h"
#include "ServerObjects.h"
#include "Session.h"

#include <sqlite3ext.h>
// Defines the routine-table pointer that the other files reach through SQLITE_EXTENSION_INIT3; it
// stays unset until SQLITE_EXTENSION_INIT2 runs in the entry point, so no sqlite3_ call may come
// before that.
SQLITE_EXTENSION_INIT1

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace zelta::server {

// Normalises a name the way every routine here compares names: each double quote and whitespace
// character is dropped and the rest is upper-cased, so `"Sq_Layout" ` becomes SQ_LAYOUT and `a b`
// becomes AB.
std::string objectName(std::string name) {
    std::string out;
    for (char c : name) {
        if (c == '"' || std::isspace(static_cast<unsigned char>(c))) continue;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

namespace {

using Routine = void (*)(sqlite3_context*, Session&, int, sqlite3_value**);

std::string numberText(double value) {
    if (std::floor(value) == value && std::fabs(value) < 9.0e15)
        return std::to_string(static_cast<std::int64_t>(value));
    return std::to_string(value);
}

// Same rule as numberText, but the result is a Value, so SQLite receives an INTEGER for 7.0 and a
// REAL for 7.5.
Value numberValue(double value) {
    if (std::floor(value) == value && std::fabs(value) < 9.0e15)
        return static_cast<std::int64_t>(value);
    return value;
}

// ---- ZELTA ---------------------------------------------------------------

void setNlsParameters(sqlite3_context* ctx, Session&, int, sqlite3_value**) {
    // Dates travel as ISO text and numbers as numbers: nothing to set here.
    sqlite3_result_null(ctx);
}

void setEmpresa(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    // Whatever numberArgument yields replaces the company, so an argument that reads as no number
    // clears it.
    s.company = numberArgument(argv[0]);
    sqlite3_result_null(ctx);
}

void getEmpresa(sqlite3_context* ctx, Session& s, int, sqlite3_value**) {
    // No company set answers NULL; a whole company number goes back as an integer through
    // numberValue.
    setResult(ctx, s.company ? numberValue(*s.company) : Value{});
}

// Only exactly 1 sets a flag: 0, 2, -1 and 0.5 all give 0. An argument that reads as no number
// leaves the flag unset, which the getters below read as 0.
std::optional<std::int64_t> flagArgument(sqlite3_value* v) {
    auto n = numberArgument(v);
    if (!n) return std::nullopt;
    return *n == 1.0 ? 1 : 0;
}

void setPermissoes(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    // All three flags are replaced together on every call; none keeps its earlier value.
    s.noInsert = flagArgument(argv[0]);
    s.noUpdate = flagArgument(argv[1]);
    s.noDelete = flagArgument(argv[2]);
    sqlite3_result_null(ctx);
}

// A flag never set denies nothing.
void getNoInsert(sqlite3_context* ctx, Session& s, int, sqlite3_value**) {
    sqlite3_result_int64(ctx, s.noInsert.value_or(0));
}
void getNoUpdate(sqlite3_context* ctx, Session& s, int, sqlite3_value**) {
    sqlite3_result_int64(ctx, s.noUpdate.value_or(0));
}
void getNoDelete(sqlite3_context* ctx, Session& s, int, sqlite3_value**) {
    sqlite3_result_int64(ctx, s.noDelete.value_or(0));
}

void mensagemErro(sqlite3_context* ctx, Session&, int, sqlite3_value** argv) {
    auto message = textArgument(argv[0]);
    // A null message answers NULL; any other text is translated by userMessage.
    setResult(ctx, message ? Value{userMessage(*message)} : Value{});
}

// The stored verifier of a role; ORA-01919 when the role does not exist.
StoredRole findRole(sqlite3* db, const std::string& role) {
    // The role name is bound as a parameter and matched exactly, so callers pass it already
    // normalised by objectName.
    Statement find(db, "SELECT PASSWORD_SALT, PASSWORD_HASH, HASH_ITERATIONS "
                       "FROM ZELTA.ZELTA_ROLE WHERE ROLE_NAME = ?1");
    find.bind(1, role);
    if (!find.step()) throw ServerError("ORA-01919: role '" + role + "' does not exist");
    // The columns fill StoredRole in declaration order (salt, hash, iterations); the iteration
    // count is narrowed to int.
    return {find.text(0), find.text(1), static_cast<int>(find.integer(2))};
}

// Always throws; [[noreturn]] lets callers use it where a value would otherwise be needed.
[[noreturn]] void wrongRolePassword(const std::string& role) {
    throw ServerError("ORA-01979: missing or invalid password for role '" + role + "'");
}

// SET ROLE r IDENTIFIED BY p, first step: the role's salt and iteration count
// and a fresh nonce, "iterations:salt:nonce". The nonce serves one proof.
void roleChallenge(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    // A null name becomes an empty string and goes to findRole like any other name.
    const std::string role = objectName(textArgument(argv[0]).value_or(""));
    // The old nonce is dropped before anything can throw, so a failed challenge leaves no nonce
    // that a later proof could use.
    s.roleNonce.clear();
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const StoredRole stored = findRole(db, role);
    const auto verifier = verifierOf(stored);
    // A role whose stored data yields no verifier reports the same ORA-01979 as a wrong password.
    if (!verifier) wrongRolePassword(role);
    if (stored.keys.size() != verifier->storedKey.size() + verifier->serverKey.size()) {
        // Kept as the salted password by older databases: from now on only
        // the verifier, which alone opens nothing.
        Statement(db, "UPDATE ZELTA.ZELTA_ROLE SET PASSWORD_HASH = ?1 WHERE ROLE_NAME = ?2")
            .bind(1, verifier->storedKey + verifier->serverKey)
            .bind(2, role)
            .run();
    }
    // The nonce and the role it was issued for are kept together; roleProof accepts the proof only
    // when both match.
    s.roleNonce = randomHex();
    s.roleNonceFor = role;
    // With iteration count I, salt S and nonce N the answer is "I:S:N"; the client splits it on
    // the colons.
    setResult(ctx, std::to_string(verifier->iterations) + ":" + verifier->salt + ":" + s.roleNonce);
}

// Second step: the client's proof for that nonce. Enables the role and
// answers the server's signature; a proof that does not verify answers null.
// The nonce is used up either way.
void roleProof(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    const std::string role = objectName(textArgument(argv[0]).value_or(""));
    // Both values are copied and cleared before any check or lookup, so the nonce is spent even
    // when findRole throws or the proof fails.
    const std::string nonce = s.roleNonce;
    const std::string nonceRole = s.roleNonceFor;
    s.roleNonce.clear();
    s.roleNonceFor.clear();
    const auto proof = textArgument(argv[1]);
    std::optional<std::string> signature;
    // A proof is checked only with a pending nonce, issued for this same normalised role, and with
    // non-null proof text; otherwise the signature stays empty.
    if (!nonce.empty() && nonceRole == role && proof) {
        const auto verifier = verifierOf(findRole(sqlite3_context_db_handle(ctx), role));
        if (verifier) signature = checkProof(*verifier, nonce, *proof);
    }
    // A failed proof answers NULL rather than an error, and the enabled role is left as it was.
    if (!signature) {
        sqlite3_result_null(ctx);
        return;
    }
    // The enabled role changes only after a proof that verified.
    s.enabledRole = role;
    setResult(ctx, *signature);
}

// Setting a password, first step: a one-time key that masks the verifier on
// its way here.
void roleKey(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    const std::string role = objectName(textArgument(argv[0]).value_or(""));
    // The pending key is cleared before the name is checked, so even a call with an empty name
    // cancels an earlier key.
    s.roleKey.clear();
    if (role.empty()) throw ServerError("ORA-01937: missing or invalid role name");
    s.roleKey = randomHex();
    // The key is bound to this role; setRoleVerifier refuses it for any other name.
    s.roleKeyFor = role;
    setResult(ctx, s.roleKey);
}

// Second step: the verifier the client derived, masked with that key. Stores
// it (making the role if needed) and answers 1; values that are not what a
// client derives answer 0. The key is used up either way.
void setRoleVerifier(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    const std::string role = objectName(textArgument(argv[0]).value_or(""));
    // Key and role are copied and cleared before anything can throw, so each key serves exactly
    // one attempt.
    const std::string key = s.roleKey;
    const std::string keyRole = s.roleKeyFor;
    s.roleKey.clear();
    s.roleKeyFor.clear();
    if (role.empty()) throw ServerError("ORA-01937: missing or invalid role name");
    const auto iterations = numberArgument(argv[1]);
    // unmaskVerifier runs only with a pending key, issued for the same role, and an iteration
    // count of at most 10,000,000; a count of 20,000,000 answers 0 without unmasking anything.
    const auto verifier =
        key.empty() || keyRole != role || !iterations || *iterations > 10000000
            ? std::nullopt
            : unmaskVerifier(key, textArgument(argv[2]).value_or(""), static_cast<int>(*iterations),
                             textArgument(argv[3]).value_or(""),
                             textArgument(argv[4]).value_or(""));
    if (!verifier) {
        sqlite3_result_int64(ctx, 0);
        return;
    }
    // Creates the role when it is missing; otherwise replaces salt, hash and iteration count
    // together.
    Statement store(sqlite3_context_db_handle(ctx),
                    "INSERT INTO ZELTA.ZELTA_ROLE (ROLE_NAME, PASSWORD_SALT, PASSWORD_HASH, "
                    "HASH_ITERATIONS) VALUES (?1, ?2, ?3, ?4) ON CONFLICT (ROLE_NAME) DO UPDATE "
                    "SET PASSWORD_SALT = excluded.PASSWORD_SALT, "
                    "PASSWORD_HASH = excluded.PASSWORD_HASH, "
                    "HASH_ITERATIONS = excluded.HASH_ITERATIONS");
    // The stored hash is storedKey followed by serverKey, the same layout roleChallenge checks by
    // length.
    store.bind(1, role)
        .bind(2, verifier->salt)
        .bind(3, verifier->storedKey + verifier->serverKey)
        .bind(4, static_cast<std::int64_t>(verifier->iterations))
        .run();
    sqlite3_result_int64(ctx, 1);
}

void enabledRole(sqlite3_context* ctx, Session& s, int, sqlite3_value**) {
    // An empty name means no role is enabled and answers NULL.
    setResult(ctx, s.enabledRole.empty() ? Value{} : Value{s.enabledRole});
}

void logon(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    auto user = textArgument(argv[0]);
    // A null user logs on as ZELTA; any other name is normalised by objectName.
    s.user = user ? objectName(*user) : std::string("ZELTA");
    sqlite3_result_null(ctx);
}

void user(sqlite3_context* ctx, Session& s, int, sqlite3_value**) {
    setResult(ctx, s.user);
}

// Local time of the process at whole seconds, as "YYYY-MM-DD HH:MM:SS"; the 19 characters and
// terminator fit in 32 bytes. localtime_r avoids the shared buffer of localtime.
void sysdate(sqlite3_context* ctx, Session&, int, sqlite3_value**) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    sqlite3_result_text(ctx, text, -1, SQLITE_TRANSIENT);
}

// ---- sequences -------------------------------------------------------------

std::string sequenceArgument(sqlite3_value* v) {
    // A null name is reported like an unknown sequence; others are normalised, so zelta_ven.sq_x
    // and ZELTA_VEN.SQ_X name the same sequence.
    auto name = textArgument(v);
    if (!name) throw ServerError("ORA-02289: sequence does not exist");
    return objectName(*name);
}

void nextval(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    // The value comes from Session::nextValue under the normalised name.
    sqlite3_result_int64(ctx, s.nextValue(sequenceArgument(argv[0])));
}

void currval(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    const std::string name = sequenceArgument(argv[0]);
    // CURRVAL answers from the values this session has already recorded in lastValues.
    auto last = s.lastValues.find(name);
    if (last != s.lastValues.end()) {
        sqlite3_result_int64(ctx, last->second);
        return;
    }
    // An unknown name gives ORA-02289; a known sequence this session has not used yet gives
    // ORA-08002, as Oracle distinguishes them.
    if (!s.sequences->exists(name)) throw ServerError("ORA-02289: sequence does not exist");
    throw ServerError("ORA-08002: sequence " + name +
                      ".CURRVAL is not yet defined in this session");
}

// ---- ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL ---------------------------------

void gravaInconsistencia(sqlite3_context* ctx, Session& s, int, sqlite3_value**) {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    // If any insert below throws, the savepoint's destructor rolls back both the copied rows and
    // the inserted entries, and call<> turns the exception into the SQL error.
    Savepoint savepoint(db, "zelta_grava_inconsistencia");
    Statement copy(db, "INSERT INTO temp.INCONSISTENCIA_CONTABILIZACAO "
                       "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                       "SELECT CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO "
                       "FROM temp.INCONSISTENCIA_CONTABIL_COLETA ORDER BY rowid");
    copy.run();
    // Read right after the INSERT ... SELECT, sqlite3_changes counts the collected rows copied;
    // ORDER BY rowid keeps the order they were collected in.
    std::int64_t stored = sqlite3_changes(db);
    Statement insert(db, "INSERT INTO temp.INCONSISTENCIA_CONTABILIZACAO "
                         "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // Then the entries contabilizaLayout keeps in memory are added. They are not cleared here, so
    // only zeraInconsistencia removes them.
    for (const Inconsistency& i : s.inconsistencies) {
        // Reset before rebinding so the same prepared insert can run again for each entry.
        insert.reset();
        insert.bind(1, i.company ? numberValue(*i.company) : Value{})
            .bind(2, i.date)
            .bind(3, i.key)
            .bind(4, i.kind)
            .bind(5, i.document)
            .bind(6, i.description);
        insert.run();
        ++stored;
    }
    savepoint.release();
    // With 2 collected rows and 3 entries in memory the answer is 5.
    sqlite3_result_int64(ctx, stored);
}

void zeraInconsistencia(sqlite3_context* ctx, Session& s, int, sqlite3_value**) {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    Statement(db, "DELETE FROM temp.INCONSISTENCIA_CONTABIL_COLETA").run();
    // sqlite3_changes is read immediately after the DELETE, before any other statement can change
    // it: 4 deleted rows and 3 entries in memory answer 7.
    const auto cleared = sqlite3_changes(db) + static_cast<std::int64_t>(s.inconsistencies.size());
    s.inconsistencies.clear();
    sqlite3_result_int64(ctx, cleared);
}

// The demonstration of an online-accounting error: armed on one connection,
// the next layout saved there is "accounted", the accounting refuses it, and
// the saving statement fails with the accounting's error, the way a document
// of the ERP fails when its postings are refused.
void demoCtbOnline(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const auto on = numberArgument(argv[0]);
    // Any nonzero number arms the demo; 0 or no number disarms it. Disarming leaves the triggers
    // in place, and contabilizaLayout then does nothing.
    s.onlineAccountingDemo = on && *on != 0;
    if (s.onlineAccountingDemo) {
        // Temporary triggers belong to this connection alone.
        const struct {
            const char* event;
            const char* row;
        } events[] = {{"INSERT", "NEW"}, {"UPDATE", "NEW"}, {"DELETE", "OLD"}};
        // One trigger per event. DELETE passes the OLD row because it has no NEW one, and IF NOT
        // EXISTS lets the demo be armed again without an error.
        for (const auto& e : events) {
            const std::string row = e.row;
            // The names come out as zelta_demo_ctb_online_INSERT, _UPDATE and _DELETE.
            const std::string sql =
                std::string("CREATE TEMP TRIGGER IF NOT EXISTS zelta_demo_ctb_online_") + e.event +
                " AFTER " + e.event +
                " ON ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC FOR EACH ROW BEGIN"
                " SELECT zelta_server_contabiliza_layout(" +
                row + ".ID_LAYOUT_ARQUIVO_EXP_REC, " + row + ".DESCRICAO); END";
            execute(db, sql.c_str());
        }
    }
    sqlite3_result_int64(ctx, s.onlineAccountingDemo ? 1 : 0);
}

void contabilizaLayout(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    // When not armed, the triggers' calls answer NULL, so saves go through untouched.
    if (!s.onlineAccountingDemo) {
        sqlite3_result_null(ctx);
        return;
    }
    // Once: the user sees the screen, and the next save goes through.
    s.onlineAccountingDemo = false;
    const auto id = numberArgument(argv[0]);
    // The row id is printed by numberText, so 15.0 gives "15"; a missing id gives "0".
    const std::string document = id ? numberText(*id) : std::string("0");
    const std::string description = textArgument(argv[1]).value_or(std::string());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[32];
    // Today's date with the time fixed at midnight.
    std::strftime(today, sizeof today, "%Y-%m-%d 00:00:00", &local);
    // Without a company in the session, the entries are filed under company 1.
    const std::optional<double> company = s.company ? s.company : std::optional<double>(1);
    const std::string key = document;
    const std::string number = "LAY-" + document;
    const std::string longText =
        "Lançamento sem contrapartida: o documento " + document + " (" + description +
        ") gerou débito na conta 1.1.2.01.0001 - Clientes no valor de R$ 1.250,00 sem o "
        "crédito correspondente. Verifique o cadastro de eventos contábeis da operação, "
        "a conta de contrapartida da natureza de operação e o centro de custo informado "
        "no documento. Enquanto a contrapartida não for informada, o lote contábil do dia "
        "não poderá ser fechado e os relatórios de razão e balancete ficarão incompletos "
        "para o período. Após a correção, grave o documento novamente para que a "
        "contabilização on-line seja refeita.";
    // Each refusal adds three entries to the session.
    s.inconsistencies.push_back(
        {company, today, key, "LAYOUT EXP/REC", number,
         "Conta contábil não informada para o evento EXPEDIÇÃO na empresa."});
    s.inconsistencies.push_back({company, today, key, "CENTRO DE CUSTO", number,
                                 "Centro de custo 102 inativo desde o início do mês."});
    s.inconsistencies.push_back({company, today, key, "PARTIDA DOBRADA", number, longText});
    // The count is the running total: a second refusal with no zeraInconsistencia in between
    // reports 6. Through call<> this becomes the trigger's error and fails the saving statement.
    throw ServerError("ORA-20100: CTB_ONLINE: contabilização on-line recusada para o documento " +
                      document + " (" + std::to_string(s.inconsistencies.size()) +
                      " inconsistências)");
}

// ---- ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC ----------------------------------

void copiarLayoutArquivo(sqlite3_context* ctx, Session& s, int, sqlite3_value** argv) {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    // keyArgument keeps a whole id an integer, so it matches integer keys exactly.
    const Value origin = keyArgument(argv[0]);
    const Value description = argument(argv[1]);
    const Value format = argument(argv[2]);

    // The header insert and every field insert stand or fall together.
    Savepoint savepoint(db, "zelta_copiar_layout");
    // Reads come after the write lock: a read first would fix a snapshot that
    // another session's commit makes stale, and the write would then fail at
    // once instead of waiting its turn.
    takeWriteLock(db, "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
    Statement header(db, "SELECT EXPEDICAO, RECEPCAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                         "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = ?1");
    header.bind(1, origin);
    // A missing origin reports its id; whole ids print without decimals, and an origin with no
    // number prints as empty text.
    if (!header.step()) {
        const auto* whole = std::get_if<std::int64_t>(&origin);
        const auto* number = std::get_if<double>(&origin);
        throw ServerError("ORA-20001: Layout de origem " +
                          (whole    ? std::to_string(*whole)
                           : number ? numberText(*number)
                                    : std::string()) +
                          " não existe.");
    }
    const Value shipping = header.value(0);
    const Value receiving = header.value(1);

    struct Field {
        Value campo, formato, ordem;
    };
    // All fields are read into memory before anything is inserted. ORDER BY ORDEM, then the field
    // id, keeps ties in a fixed order, so the copies keep the origin's order.
    std::vector<Field> fields;
    Statement read(db, "SELECT CAMPO, FORMATO, ORDEM FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
                       "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = ?1 "
                       "ORDER BY ORDEM, ID_LAYOUT_EXP_REC_CAMPOS");
    read.bind(1, origin);
    while (read.step())
        fields.push_back({read.value(0), read.value(1), read.value(2)});

    // The new id comes from the sequence that initialise raised above the table's largest key.
    const std::int64_t id = s.nextValue("ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC");
    Statement insert(db, "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                         "(ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, "
                         "ATIVO, USO_INTERNO) VALUES (?1, ?2, ?3, ?4, ?5, 1, 0)");
    // Every copy is created active (ATIVO 1) and not internal (USO_INTERNO 0). Description and
    // format come from the arguments; shipping and receiving come from the origin.
    insert.bind(1, id).bind(2, description).bind(3, shipping).bind(4, receiving).bind(5, format);
    insert.run();

    Statement insertField(db, "INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
                              "(ID_LAYOUT_EXP_REC_CAMPOS, ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, "
                              "FORMATO, ORDEM) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const auto& f : fields) {
        insertField.reset();
        // Each copied field gets its own id from the fields' sequence, in the order read.
        insertField.bind(1, s.nextValue("ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS"))
            .bind(2, id)
            .bind(3, f.campo)
            .bind(4, f.formato)
            .bind(5, f.ordem);
        insertField.run();
    }
    savepoint.release();
    // Answers the id of the new layout.
    sqlite3_result_int64(ctx, id);
}

// ---- server administration -------------------------------------------------

void seedDemoData(sqlite3_context* ctx, Session& s, int, sqlite3_value**) {
    // seedDemo's result goes back as the function's integer value.
    sqlite3_result_int(ctx, seedDemo(sqlite3_context_db_handle(ctx), s));
}

// ---- DECODE ----------------------------------------------------------------

bool isNumeric(int type) {
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// Numbers are taken as they are. Text is parsed with strtod and accepted only when nothing but
// whitespace follows: " 12 " reads as 12; "12a", empty text and NULL do not read as numbers.
bool asNumber(sqlite3_value* v, double& out) {
    if (isNumeric(sqlite3_value_type(v))) {
        out = sqlite3_value_double(v);
        return true;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (!text || !*text) return false;
    char* end = nullptr;
    out = std::strtod(text, &end);
    while (end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    return end != text && end && *end == '\0';
}

// Oracle's DECODE: NULL matches NULL; a number compares as a number with a
// number or with text that reads as one; anything else compares as text.
bool decodeMatches(sqlite3_value* expr, sqlite3_value* search) {
    const int te = sqlite3_value_type(expr), ts = sqlite3_value_type(search);
    // NULL matches only NULL, unlike the = operator.
    if (te == SQLITE_NULL || ts == SQLITE_NULL) return te == ts;
    // When either side is numeric and both read as numbers, they compare as numbers, so 1 matches
    // '1.0' and ' 01'. If one side does not read as a number, as with 1 against 'x', the
    // comparison falls through to text.
    if (isNumeric(te) || isNumeric(ts)) {
        double a = 0, b = 0;
        if (asNumber(expr, a) && asNumber(search, b)) return a == b;
    }
    // A blob matches only a blob with the same bytes.
    if (te == SQLITE_BLOB || ts == SQLITE_BLOB) {
        const int n = sqlite3_value_bytes(expr);
        return te == ts && n == sqlite3_value_bytes(search) &&
               (n == 0 || std::memcmp(sqlite3_value_blob(expr), sqlite3_value_blob(search),
                                      static_cast<std::size_t>(n)) == 0);
    }
    // Byte-wise comparison of the text forms, where a number takes its SQLite text form. Each
    // length is read after its text so it counts the converted bytes.
    const unsigned char* a = sqlite3_value_text(expr);
    const int na = sqlite3_value_bytes(expr);
    const unsigned char* b = sqlite3_value_text(search);
    const int nb = sqlite3_value_bytes(search);
    return na == nb && (na == 0 || std::memcmp(a, b, static_cast<std::size_t>(na)) == 0);
}

void decode(sqlite3_context* ctx, Session&, int argc, sqlite3_value** argv) {
    if (argc < 3) throw ServerError("ORA-00938: not enough arguments for function");
    // Pairs start at index 1. DECODE(x, 1, 'a', 2, 'b', 'z') has argc 6, tries (1, 'a') and (2,
    // 'b'), and since argc is even falls back to 'z'; with argc 5 there is no default and the
    // answer is NULL.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (decodeMatches(argv[0], argv[i])) {
            // The matched result goes back with its own type unchanged.
            sqlite3_result_value(ctx, argv[i + 1]);
            return;
        }
    }
    if (argc % 2 == 0)
        sqlite3_result_value(ctx, argv[argc - 1]);
    else
        sqlite3_result_null(ctx);
}

// ---- registration ------------------------------------------------------------

template <Routine F> void call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // The user data is the single Session registered by initialise, shared by every routine on
    // this connection. No exception crosses into SQLite's C frames: each becomes the statement's
    // error text.
    auto* session = static_cast<Session*>(sqlite3_user_data(ctx));
    try {
        F(ctx, *session, argc, argv);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "internal error of the embedded server", -1);
    }
}

// Each registration holds one reference, which SQLite drops through this function. fetch_sub
// returns the count before the decrement, so 1 means this was the last holder.
void release(void* p) {
    auto* session = static_cast<Session*>(p);
    if (session->references.fetch_sub(1) == 1) delete session;
}

struct Registration {
    std::string name;
    int arguments;
    int flags;
    void (*function)(sqlite3_context*, int, sqlite3_value**);
};

// Maps a qualified Oracle routine name to the function name registered in SQLite.
std::string fn(const char* oracleName) {
    return sqliteFunctionName(oracleName);
}

std::vector<Registration> registrations() {
    // Routines that write or change the session only run when called directly
    // by a statement, never from a view or trigger someone else defined.
    constexpr int kQuery = SQLITE_UTF8;
    // kQuery routines only read the session; kAction ones write or change it; kPure, used only by
    // decode, also lets SQLite treat the result as depending on its arguments alone.
    constexpr int kAction = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return {
        {fn("ZELTA.SET_NLS_PARAMETERS"), 0, kAction, call<setNlsParameters>},
        {fn("ZELTA.PKG_ZELTA.SET_EMPRESA"), 1, kAction, call<setEmpresa>},
        {fn("ZELTA.PKG_ZELTA.GET_EMPRESA"), 0, kQuery, call<getEmpresa>},
        {fn("ZELTA.PKG_ZELTA.SET_PERMISSOES"), 3, kAction, call<setPermissoes>},
        {fn("ZELTA.PKG_ZELTA.GET_NO_INSERT"), 0, kQuery, call<getNoInsert>},
        {fn("ZELTA.PKG_ZELTA.GET_NO_UPDATE"), 0, kQuery, call<getNoUpdate>},
        {fn("ZELTA.PKG_ZELTA.GET_NO_DELETE"), 0, kQuery, call<getNoDelete>},
        {fn("ZELTA.PKG_ERRO.MENSAGEM_ERRO"), 1, kQuery, call<mensagemErro>},
        {fn("ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"), 0, kAction,
         call<gravaInconsistencia>},
        {fn("ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"), 0, kAction,
         call<zeraInconsistencia>},
        {fn("ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC.COPIARLAYOUTARQUIVO"), 3, kAction,
         call<copiarLayoutArquivo>},
        {kNextValFunction, 1, kAction, call<nextval>},
        {kCurrValFunction, 1, kQuery, call<currval>},
        {kSysdateFunction, 0, kQuery, call<sysdate>},
        {kUserFunction, 0, kQuery, call<user>},
        {kLogonFunction, 1, kAction, call<logon>},
        {kDecodeFunction, -1, kPure, call<decode>},
        {"zelta_server_role_challenge", 1, kAction, call<roleChallenge>},
        {"zelta_server_role_proof", 2, kAction, call<roleProof>},
        {"zelta_server_role_key", 1, kAction, call<roleKey>},
        {"zelta_server_set_role_verifier", 5, kAction, call<setRoleVerifier>},
        {"zelta_server_enabled_role", 0, kQuery, call<enabledRole>},
        {"zelta_server_seed_demo", 0, kAction, call<seedDemoData>},
        {"zelta_server_demo_ctb_online", 1, kAction, call<demoCtbOnline>},
        {"zelta_server_contabiliza_layout", 2, kAction, call<contabilizaLayout>},
    };
}

// "/data/zelta.db" gives "/data", and a name with no slash gives ".".
std::string directoryOf(const std::string& file) {
    const auto slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// Sequences and the tables whose keys they feed: a sequence never hands out a
// key that is already taken, even if its file was lost.
struct SequenceUse {
    const char* sequence;
    const char* maxQuery;
};
// Each entry pairs a sequence with the query for the largest key of the table it feeds.
constexpr SequenceUse kSequenceUses[] = {
    {"ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC",
     "SELECT MAX(ID_LAYOUT_ARQUIVO_EXP_REC) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"},
    {"ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS",
     "SELECT MAX(ID_LAYOUT_EXP_REC_CAMPOS) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"},
};
// Keeps this list as long as kSequences, so adding a sequence without its table query fails to
// compile.
static_assert(std::size(kSequenceUses) == kSequences.size());

void initialise(sqlite3* db) {
    // sqlite3_db_filename returns null for a schema name that is not attached, so initialisation
    // stops before touching any schema.
    for (const auto& f : kSchemaFiles)
        if (!sqlite3_db_filename(db, f.schema))
            throw ServerError(std::string("the database ") + f.schema + " is not attached");

    // The order is: text-length function, schema, session tables, Oracle functions, sequences, and
    // finally the session routines.
    registerTextLengthCheck(db);
    createSchema(db);
    createSessionTables(db);
    registerOracleFunctions(db);

    // The first schema file's directory holds the sequence file. An in-memory database has an
    // empty file name and gets an empty path.
    const std::string zeltaFile = sqlite3_db_filename(db, kSchemaFiles[0].schema);
    // A database kept in memory has no place for a sequence file: its sequences
    // live as long as the process.
    auto sequences = SequenceStore::open(
        zeltaFile.empty() ? std::string() : directoryOf(zeltaFile) + "/" + kSequenceFile);
    for (const auto& use : kSequenceUses) {
        // After the sequence is defined, it is raised past the table's largest key: a table whose
        // largest id is 57 makes the sequence hand out nothing below 58. An empty table yields
        // NULL and changes nothing.
        sequences->define(use.sequence, 1, 20);
        Statement max(db, use.maxQuery);
        if (max.step() && !max.isNull(0))
            sequences->ensureAtLeast(use.sequence, max.integer(0) + 1);
    }

    auto* session = new Session;
    session->sequences = std::move(sequences);
    // The count is raised before each registration because SQLite calls release even when the
    // registration fails, so the count stays balanced either way.
    session->references = 1; // held by this function until every routine is registered
    for (const auto& r : registrations()) {
        session->references.fetch_add(1);
        // SQLite calls release() itself when the registration fails.
        const int rc = sqlite3_create_function_v2(db, r.name.c_str(), r.arguments, r.flags, session,
                                                  r.function, nullptr, nullptr, release);
        if (rc != SQLITE_OK) {
            // The error text is copied before release and the throw, while the connection still
            // holds it. release then drops initialise's own reference; registrations already made
            // keep the session alive.
            std::string message = sqlite3_errmsg(db);
            release(session);
            throw ServerError("cannot register " + r.name + ": " + message);
        }
    }
    // Drops initialise's reference; from here on only the registrations own the session.
    release(session);
}

} // namespace
} // namespace zelta::server

// SQLite derives this name from the library's file name when no entry point is given. Default
// visibility keeps it exported even when the build hides other symbols.
extern "C" __attribute__((visibility("default"))) int
sqlite3_zeltaserver_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api) {
    // Must come first: it stores the routine table that every sqlite3_ call in the extension goes
    // through.
    SQLITE_EXTENSION_INIT2(api);
    try {
        zelta::server::initialise(db);
        return SQLITE_OK;
    } catch (const std::exception& e) {
        // The text is allocated with sqlite3_mprintf because SQLite frees it with sqlite3_free
        // after reporting it.
        if (errorMessage) *errorMessage = sqlite3_mprintf("%s", e.what());
    } catch (...) {
        if (errorMessage) *errorMessage = sqlite3_mprintf("embedded server failed to start");
    }
    return SQLITE_ERROR;
}
