#include "http_session.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

#include <QCoroNetworkReply>

#include <memory>

namespace kelvra {

namespace {

struct DeleteLater
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Errors of the connection itself, as opposed to those Qt derives from an HTTP status.
bool isConnectionError(QNetworkReply::NetworkError code)
{
    return code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
}

} // namespace

HttpSession& HttpSession::shared()
{
    // Owned by the application object, so it goes away before Qt does.
    static HttpSession session(new QNetworkAccessManager(QCoreApplication::instance()));
    return session;
}

HttpSession::HttpSession(QNetworkAccessManager* manager)
    : m_manager(manager)
{}

QCoro::Task<HttpResult> HttpSession::get(QNetworkRequest request,
                                         std::chrono::milliseconds idleTimeout) const
{
    if (!m_manager)
        co_return TransportError{
            QNetworkReply::UnknownNetworkError,
            QCoreApplication::translate("kelvra::HttpSession", "The network session is closed.")};

    // Replies are freed with deleteLater: deleting one from inside its own signals crashes.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(m_manager->get(request));

    // An idle time-out: restarted whenever data moves, like QNetworkRequest's transfer
    // time-out, but told apart from a cancellation.
    bool timedOut = false;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(idleTimeout);
    QObject::connect(&idle, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
        timedOut = true;
        reply->abort();
    });
    const auto restart = [&idle] {
        idle.start();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &idle, restart);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &idle, restart);
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &idle, restart);
    idle.start();

    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds{-1});
    idle.stop();

    if (timedOut)
        co_return TransportError{
            QNetworkReply::TimeoutError,
            QCoreApplication::translate("kelvra::HttpSession", "The request timed out.")};

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isConnectionError(error) || (!status.isValid() && error != QNetworkReply::NoError))
        co_return TransportError{error, reply->errorString()};

    HttpReply result;
    if (status.isValid())
        result.statusCode = status.toInt();
    result.body = reply->readAll();
    co_return result;
}

} // namespace kelvra
