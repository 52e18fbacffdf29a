#include "RolePassword.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace zelta::server {

namespace {

constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;

// PBKDF2 with HMAC-SHA-256, one block of output (32 bytes).
QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray out = u;
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int j = 0; j < out.size(); ++j)
            out[j] = static_cast<char>(out[j] ^ u[j]);
    }
    return out;
}

} // namespace

PasswordHash hashPassword(const std::string& password) {
    QByteArray salt(kSaltBytes, '\0');
    for (int i = 0; i < kSaltBytes; ++i)
        salt[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    const QByteArray hash = pbkdf2(QByteArray::fromStdString(password), salt, kIterations);
    return {salt.toHex().toStdString(), hash.toHex().toStdString(), kIterations};
}

bool verifyPassword(const std::string& password, const PasswordHash& stored) {
    if (stored.salt.empty() || stored.hash.empty() || stored.iterations <= 0) return false;
    const QByteArray expected = QByteArray::fromHex(QByteArray::fromStdString(stored.hash));
    const QByteArray actual =
        pbkdf2(QByteArray::fromStdString(password),
               QByteArray::fromHex(QByteArray::fromStdString(stored.salt)), stored.iterations);
    if (expected.size() != actual.size()) return false;
    // Compare every byte, so the time taken says nothing about where they differ.
    unsigned char diff = 0;
    for (int i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}

} // namespace zelta::server
