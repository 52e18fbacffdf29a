/*
 * Sends SOAP calls over HTTP and checks their answers. Proxy::invoke looks up the interface's
 * registry entry, serializes the operation's arguments, hands the bytes to its transport and
 * passes the reply body, with the charset from charsetOf, to readResponse. HttpTransport::post
 * makes the request synchronous by running a local event loop, aborting on a timeout or when the
 * download passes the size limit, and turns those cases and network failures into SoapError.
 */
#include "platform/soap/Proxy.h"
#include "platform/soap/Serializer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace zelta::soap {

Transport::Reply HttpTransport::post(const QUrl& endpoint, const QString& soapAction,
                                     const QByteArray& contentType, const QByteArray& body) {
    // Only http and https URLs are sent; anything else fails before a request is made.
    if (!endpoint.isValid() ||
        (endpoint.scheme() != QLatin1String("http") && endpoint.scheme() != QLatin1String("https")))
        throw SoapError(
            QStringLiteral("Endereço de serviço inválido: %1").arg(endpoint.toDisplayString()));
    // The network manager and the local event loop need a Qt application object.
    if (!QCoreApplication::instance())
        throw SoapError(QStringLiteral("Chamada de serviço sem aplicação Qt em execução."));
    QNetworkAccessManager manager;
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // SOAP 1.1 sends the action quoted.
    request.setRawHeader("SOAPAction", '"' + soapAction.toUtf8() + '"');
    // Redirects are not followed: a 3xx status comes back as the reply, and invoke rejects any
    // status but 200 and 500.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager.post(request, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false, tooBig = false;
    // Both abort paths set a flag first, because after abort the reply ends as an ordinary
    // cancelled request and only the flags tell the two cases apart.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&]() {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        // With the default limit, a reply is aborted once more than 64 MiB have arrived, whatever
        // length the server announced.
        if (received > maxResponse) {
            tooBig = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // The loop runs only while the reply is pending; user input is held back so the UI cannot
    // start another action during the call.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    const QString errorText = reply->errorString();
    // An aborted reply's partial body is not read.
    if (!timedOut && !tooBig) out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // The reply is deleted before any throw; the manager, timer and loop are locals and end with
    // the function.
    delete reply;
    if (timedOut)
        throw SoapError(
            QStringLiteral("Tempo esgotado chamando %1").arg(endpoint.toDisplayString()));
    if (tooBig) throw SoapError(QStringLiteral("Resposta grande demais do serviço."));
    // An HTTP error status still carries the SOAP fault in its body.
    if (error != QNetworkReply::NoError && out.status == 0)
        throw SoapError(QStringLiteral("Falha de comunicação com %1: %2")
                            .arg(endpoint.toDisplayString(), errorText));
    return out;
}

QByteArray charsetOf(const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        // The parameter name is matched without regard to case and the first charset parameter
        // wins; for text/xml; charset="UTF-8" the result is UTF-8 with the quotes stripped.
        if (p.toLower().startsWith("charset=")) {
            QByteArray v = p.mid(8).trimmed();
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

Proxy::Proxy(const InterfaceInfo& iface, Transport* transport, QUrl endpoint)
    : m_iface(iface), m_transport(transport), m_endpoint(std::move(endpoint)) {}

void Proxy::invoke(int op, void* result, void* const* args) {
    // Without a registry entry the request cannot be serialized, so the call stops before any
    // network traffic.
    const auto entry = InvRegistry::instance().find(&m_iface);
    if (!entry)
        throw SoapError(
            QStringLiteral("Interface não registrada: %1").arg(QLatin1String(m_iface.name)));
    // op indexes the declared operations, so it must lie in 0..operationCount-1.
    if (op < 0 || op >= m_iface.operationCount)
        throw SoapError(QStringLiteral("Operação inexistente."));
    const OperationInfo& info = m_iface.operations[op];
    const QByteArray request = serializeRequest(*entry, info, args);
    const auto reply = m_transport->post(m_endpoint, entry->actionFor(QLatin1String(info.name)),
                                         contentTypeFor(*entry), request);
    // 200 carries a normal answer and 500 a SOAP fault; every other status, 3xx included, is an
    // error.
    if (reply.status != 200 && reply.status != 500)
        throw SoapError(QStringLiteral("O serviço respondeu HTTP %1.").arg(reply.status));
    // A plain byte search: a 500 body without the text Fault is not passed to the reader.
    if (reply.status == 500 && !reply.body.contains("Fault"))
        throw SoapError(QStringLiteral("O serviço respondeu HTTP 500 sem falha SOAP."));
    readResponse(reply.body, *entry, info, result, args, limits, charsetOf(reply.contentType));
    // If reading a 500 body returns normally, the call still fails, so a 500 never ends as a
    // successful call.
    if (reply.status == 500)
        throw SoapError(QStringLiteral("O serviço respondeu HTTP 500 sem falha SOAP."));
}

} // namespace zelta::soap
