// Roles are enabled by challenge and proof, as a SCRAM-SHA-256 login works:
// the server keeps the salt, the iteration count and the two keys that
// verify a proof (StoredKey and ServerKey), never the password or anything
// that would let one log in without it.
#pragma once

#include <optional>
#include <string>

namespace zelta::server {

// What is stored for a role, in hexadecimal. `keys` is StoredKey followed by
// ServerKey (64 digits each); databases made before kept the salted password
// itself there (64 digits), which verifierOf converts.
struct StoredRole {
    std::string salt;
    std::string keys;
    int iterations = 0;
};

struct RoleVerifier {
    std::string salt; // hex
    int iterations = 0;
    std::string storedKey, serverKey; // 32 bytes each, hex
};

// The verifier kept for a role; nullopt when no password was ever set.
std::optional<RoleVerifier> verifierOf(const StoredRole& stored);

// 32 bytes from the system's strong random source, in hexadecimal.
std::string randomHex();

// Checks a client's proof for the nonce handed out; on success the server's
// signature (hex) that shows the client this server holds the verifier.
std::optional<std::string> checkProof(const RoleVerifier& verifier, const std::string& nonceHex,
                                      const std::string& proofHex);

// A verifier sent masked with the one-time key the server handed out;
// nullopt when the values are not what the client derives.
std::optional<RoleVerifier> unmaskVerifier(const std::string& keyHex, const std::string& saltHex,
                                           int iterations, const std::string& storedHex,
                                           const std::string& serverHex);

} // namespace zelta::server
