#pragma once

#include "result.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace kelvra {

// A complete reply. statusCode is absent when the reply did not come from an HTTP server
// (a file: address, say).
struct HttpReply
{
    std::optional<int> statusCode;
    QByteArray body;
};

// The request never produced a reply: no connection, a name that does not resolve, a
// secure-channel failure, a time-out, a connection dropped mid-reply.
struct TransportError
{
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString message;
};

using HttpResult = Result<HttpReply, TransportError>;

// The process's HTTP session. The work happens inside Qt's network stack, off the UI thread;
// the awaiting coroutine resumes on the thread it started on.
class HttpSession
{
public:
    // The one session of the process, on its one QNetworkAccessManager.
    static HttpSession& shared();

    explicit HttpSession(QNetworkAccessManager* manager);

    // Sends a GET and waits for the whole reply. The request fails with a time-out when no
    // data moves for idleTimeout.
    QCoro::Task<HttpResult> get(QNetworkRequest request,
                                std::chrono::milliseconds idleTimeout) const;

private:
    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace kelvra
