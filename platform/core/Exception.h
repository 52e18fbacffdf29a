#pragma once

#include <QString>
#include <exception>
#include <string>

namespace zelta {

// The module's error class: a message text. Routines throw; nothing returns
// error codes.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// An error reported by the database engine or the server; the message is the
// server's full text, so the error form can hand it on unchanged.
class DatabaseError : public Exception {
public:
    using Exception::Exception;
};

// The silent cancel: a refused action has told the user already, so the
// handler drops it without showing anything.
class Abort : public Exception {
public:
    Abort() : Exception(QStringLiteral("Operation aborted")) {}
};

[[noreturn]] void abortSilently();

} // namespace zelta
