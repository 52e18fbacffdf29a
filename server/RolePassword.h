// Role passwords are kept as a random salt and a slow salted hash, never as
// the password itself.
#pragma once

#include <string>

namespace zelta::server {

struct PasswordHash {
    std::string salt; // hex
    std::string hash; // hex
    int iterations = 0;
};

PasswordHash hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const PasswordHash& stored);

} // namespace zelta::server
