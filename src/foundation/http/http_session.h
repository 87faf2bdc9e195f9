#pragma once

#include "padded_buffer.h"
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
// (a file: address, say). The body has room for a JSON reader to parse it in place.
struct HttpReply
{
    std::optional<int> statusCode;
    PaddedBuffer body;
};

// The request never produced a usable reply: no connection, a name that does not resolve, a
// secure-channel failure, a time-out, a connection dropped mid-reply, a body that is too large
// or cannot be decompressed, a redirect that is not followed.
struct TransportError
{
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString message;
};

using HttpResult = Result<HttpReply, TransportError>;

// How long a request may take and how much it may bring. Whatever a server does, a request
// ends within the deadline, and its body never grows past maxBodyBytes.
struct HttpLimits
{
    // Fails with a time-out when no data moves for this long.
    std::chrono::milliseconds idleTimeout;
    // Fails with a time-out when the whole reply has not arrived by then, however steadily
    // data moves.
    std::chrono::milliseconds deadline;
    // Fails as soon as the body is known to be larger: by the length the server announces or
    // by the bytes read, whichever tells first. Nothing past that is read.
    qint64 maxBodyBytes;
};

// The process's HTTP session. The work happens inside Qt's network stack, off the UI thread;
// the awaiting coroutine resumes on the thread it started on.
class HttpSession
{
public:
    // The one session of the process, on its one QNetworkAccessManager.
    static HttpSession& shared();

    explicit HttpSession(QNetworkAccessManager* manager);

    // Sends a GET and waits for the whole reply, within limits.
    QCoro::Task<HttpResult> get(QNetworkRequest request, HttpLimits limits) const;

private:
    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace kelvra
