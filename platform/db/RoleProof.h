// A password-protected role is enabled by challenge and proof, the way a
// SCRAM-SHA-256 login works: the server keeps only what verifies a proof
// (salt, iterations, StoredKey, ServerKey), hands out a fresh nonce for each
// attempt, and the client sends only the proof for that nonce. The password
// itself never travels, so no statement log can hold it, and a logged proof
// is worth nothing once its nonce is used.
#pragma once

#include "platform/db/Types.h"

#include <QByteArray>
#include <QString>

namespace zelta::db {

class Connection;

namespace roleproof {

// PBKDF2-HMAC-SHA-256 of the password's UTF-8 bytes, one 32-byte block.
QByteArray saltedPassword(const QString& password, const QByteArray& salt, int iterations);

struct Verifier {
    QByteArray storedKey; // SHA-256(ClientKey), ClientKey = HMAC(SaltedPassword, "Client Key")
    QByteArray serverKey; // HMAC(SaltedPassword, "Server Key")
};
Verifier verifier(const QByteArray& saltedPassword);

// ClientKey XOR HMAC(StoredKey, authMessage).
QByteArray clientProof(const QByteArray& saltedPassword, const QByteArray& authMessage);
// HMAC(ServerKey, authMessage): what shows the client that the server holds
// the verifier.
QByteArray serverSignature(const QByteArray& serverKey, const QByteArray& authMessage);

// What a proof signs: the nonce the server handed out (in hexadecimal). The
// server ties each nonce to the role it was asked for.
QByteArray authMessage(const QByteArray& nonceHex);

// The masks that hide a new verifier on its way to the server: derived from a
// one-time key the server handed out in a result (results are never logged).
QByteArray verifierMask(const QByteArray& key, const char* part);

} // namespace roleproof

// Enables the role on this session by challenge and proof. A wrong password,
// a role that does not exist or one without a password fail with the
// server's Oracle error.
void enableRole(Connection& connection, const QString& role, const QString& password);

// Sets the role's password (the database owner's task). The client derives
// the verifier from the password and sends it masked with a key the server
// handed out for this one change; the password itself is never sent.
void setRolePassword(Connection& connection, const QString& role, const QString& password);

// When the statement is "SET ROLE name IDENTIFIED BY :param" (or with the
// password written in it), enables the role by challenge and proof and
// returns true; any other statement returns false at once.
bool runRoleStatement(Connection& connection, const QString& sql, const BoundValues& values);
// Whether the statement is one runRoleStatement runs.
bool isRoleStatement(const QString& sql);

} // namespace zelta::db
