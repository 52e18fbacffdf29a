/*
 * Derives and checks SCRAM-SHA-256 style role credentials with Qt's HMAC and SHA-256. verifierOf
 * turns what is stored into a RoleVerifier, and randomHex supplies nonces and one-time keys.
 * checkProof answers a client's proof for a nonce, and unmaskVerifier recovers a verifier the
 * client sent XORed with a one-time key. All keys travel and are stored as hexadecimal, and
 * bytesOf rejects any value of the wrong length or with a non-hex digit before it is used.
 */
#include "RolePassword.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace zelta::server {

namespace {

QByteArray hmac(const QByteArray& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// Hexadecimal of an exact length, or nothing.
std::optional<QByteArray> bytesOf(const std::string& hex, qsizetype length) {
    // The length is in bytes, so 32 bytes need exactly 64 digits; an odd digit count never
    // matches.
    if (hex.size() != static_cast<std::size_t>(length * 2)) return std::nullopt;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    return QByteArray::fromHex(QByteArray::fromStdString(hex));
}

std::string hexOf(const QByteArray& bytes) {
    return bytes.toHex().toStdString();
}

// Every byte compared, so the time taken says nothing about where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray authMessage(const std::string& nonceHex) {
    return QByteArrayLiteral("zelta-role,r=") + QByteArray::fromStdString(nonceHex);
}

} // namespace

std::optional<RoleVerifier> verifierOf(const StoredRole& stored) {
    if (stored.salt.empty() || stored.iterations <= 0) return std::nullopt;
    // Holding 64 bytes, the first half is StoredKey and the second half is ServerKey.
    if (auto keys = bytesOf(stored.keys, 64))
        return RoleVerifier{stored.salt, stored.iterations, hexOf(keys->left(32)),
                            hexOf(keys->mid(32))};
    // Holding 32 bytes, it is a salted password: ClientKey = HMAC(salted, "Client Key"), StoredKey
    // = SHA-256(ClientKey), ServerKey = HMAC(salted, "Server Key"); only the derived keys are
    // carried forward.
    if (auto salted = bytesOf(stored.keys, 32))
        return RoleVerifier{stored.salt, stored.iterations,
                            hexOf(sha256(hmac(*salted, QByteArrayLiteral("Client Key")))),
                            hexOf(hmac(*salted, QByteArrayLiteral("Server Key")))};
    return std::nullopt;
}

std::string randomHex() {
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return hexOf(bytes);
}

std::optional<std::string> checkProof(const RoleVerifier& verifier, const std::string& nonceHex,
                                      const std::string& proofHex) {
    const auto storedKey = bytesOf(verifier.storedKey, 32);
    const auto serverKey = bytesOf(verifier.serverKey, 32);
    const auto proof = bytesOf(proofHex, 32);
    if (!storedKey || !serverKey || !proof || nonceHex.empty()) return std::nullopt;
    const QByteArray message = authMessage(nonceHex);
    // The client signature; XORed with the proof it yields ClientKey, whose SHA-256 must equal
    // StoredKey.
    const QByteArray signature = hmac(*storedKey, message);
    QByteArray clientKey(32, '\0');
    for (int i = 0; i < 32; ++i)
        clientKey[i] = static_cast<char>((*proof)[i] ^ signature[i]);
    if (!sameBytes(sha256(clientKey), *storedKey)) return std::nullopt;
    // ServerSignature, which the client compares with its own to learn that this server holds
    // ServerKey.
    return hexOf(hmac(*serverKey, message));
}

std::optional<RoleVerifier> unmaskVerifier(const std::string& keyHex, const std::string& saltHex,
                                           int iterations, const std::string& storedHex,
                                           const std::string& serverHex) {
    const auto key = bytesOf(keyHex, 32);
    const auto stored = bytesOf(storedHex, 32);
    const auto server = bytesOf(serverHex, 32);
    // saltHex must be 1 to 64 digits of even count: with 7 digits, bytesOf asks for 3 bytes (6
    // digits) and fails.
    if (!key || !stored || !server || iterations <= 0 || saltHex.empty() || saltHex.size() > 64 ||
        !bytesOf(saltHex, static_cast<qsizetype>(saltHex.size() / 2)))
        return std::nullopt;
    // Each key is XORed with HMAC(key, label), a different mask per label, so XORing with the same
    // mask restores it.
    auto unmask = [&](const QByteArray& value, const char* part) {
        const QByteArray mask = hmac(*key, QByteArray(part));
        QByteArray out = value;
        for (int i = 0; i < 32; ++i)
            out[i] = static_cast<char>(out[i] ^ mask[i]);
        return hexOf(out);
    };
    return RoleVerifier{saltHex, iterations, unmask(*stored, "StoredKey"),
                        unmask(*server, "ServerKey")};
}

} // namespace zelta::server
