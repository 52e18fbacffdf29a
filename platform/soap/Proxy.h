#pragma once

#include "platform/soap/Reader.h"
#include "platform/soap/Registry.h"

#include <QByteArray>
#include <QUrl>

namespace zelta::soap {

// Carries one request to an endpoint and brings its answer back.
class Transport {
public:
    virtual ~Transport() = default;
    struct Reply {
        int status = 0; // HTTP status
        QByteArray body;
        QByteArray contentType; // as the server declared it, charset included
    };
    virtual Reply post(const QUrl& endpoint, const QString& soapAction,
                       const QByteArray& contentType, const QByteArray& body) = 0;
};

// SOAP over HTTP on Qt's network module. Synchronous: the call runs a local
// event loop until the answer, a timeout or the size limit.
class HttpTransport : public Transport {
public:
    int timeoutMs = 30000;
    qsizetype maxResponse = 64 * 1024 * 1024;
    Reply post(const QUrl& endpoint, const QString& soapAction, const QByteArray& contentType,
               const QByteArray& body) override;
};

// The charset parameter of an HTTP Content-Type, or empty.
QByteArray charsetOf(const QByteArray& contentType);

// An interface bound to an endpoint the caller supplies. The contract comes
// from the registry, so an interface whose unit is not loaded cannot be
// called.
class Proxy {
public:
    Proxy(const InterfaceInfo& iface, Transport* transport, QUrl endpoint);
    virtual ~Proxy() = default;
    const QUrl& endpoint() const { return m_endpoint; }
    ReaderLimits limits;

    // Calls operation number `op` (declared order). `result` and `args` as
    // for serializeRequest / readResponse.
    void invoke(int op, void* result, void* const* args);

private:
    const InterfaceInfo& m_iface;
    Transport* m_transport;
    QUrl m_endpoint;
};

} // namespace zelta::soap
