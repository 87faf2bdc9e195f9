#include "http_session.h"

#include "display_text.h"
#include "http_logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QTimer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <memory>

namespace kelvra {

namespace {

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::HttpSession)
};

constexpr qint64 readBufferBytes = 1024 * 1024;
// Redirects followed for one request; one more fails it.
constexpr int maxRedirects = 10;
// A reply head with more header fields or bytes than this is no reply of a sane server.
constexpr qsizetype maxHeaderFields = 100;
constexpr qsizetype maxHeaderBytes = 64 * 1024;

// Whether the reply's head stays within the bounds above.
bool hasSaneHead(const QNetworkReply& reply)
{
    const QList<QNetworkReply::RawHeaderPair>& headers = reply.rawHeaderPairs();
    if (headers.size() > maxHeaderFields)
        return false;
    qsizetype bytes = 0;
    for (const QNetworkReply::RawHeaderPair& header : headers)
        bytes += header.first.size() + header.second.size() + 4;
    return bytes <= maxHeaderBytes;
}

struct DeleteLater
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Errors of the connection itself, as opposed to those Qt derives from an HTTP status.
bool isConnectionError(QNetworkReply::NetworkError code)
{
    return code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
}

// 64 MB, 1 MB, 512 KB, 1000 bytes.
QString sizeText(qint64 bytes)
{
    constexpr qint64 kilo = 1024;
    if (bytes > 0 && bytes % (kilo * kilo) == 0)
        return Texts::tr("%1 MB").arg(bytes / (kilo * kilo));
    if (bytes > 0 && bytes % kilo == 0)
        return Texts::tr("%1 KB").arg(bytes / kilo);
    return Texts::tr("%1 bytes").arg(bytes);
}

// Where a reply that was not followed wanted to send the request.
std::optional<QUrl> redirectTarget(const QNetworkReply& reply, const QVariant& status)
{
    // As sent: Qt's own reading of the header gives up on some (data:application/json,{}).
    const QUrl location = QUrl::fromEncoded(reply.rawHeader("Location"));
    const bool redirect = reply.error() == QNetworkReply::TooManyRedirectsError ||
                          reply.error() == QNetworkReply::InsecureRedirectError ||
                          (status.isValid() && status.toInt() / 100 == 3);
    if (!redirect || !location.isValid() || location.isEmpty())
        return std::nullopt;
    return reply.url().resolved(location);
}

// "ConnectionRefusedError (1)": Qt's error by its name and number.
QByteArray errorName(QNetworkReply::NetworkError code)
{
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return QByteArray(key ? key : "error") + " (" + QByteArray::number(int(code)) + ')';
}

// An address from the server, for a message: without its user name and password, and bounded.
QString shownAddress(const QUrl& url)
{
    return QString::fromStdString(DisplayText::clean(
        url.toDisplayString(QUrl::RemoveUserInfo).toStdString(), DisplayText::lineLimit));
}

} // namespace

HttpSession& HttpSession::shared()
{
    // Deleted at the start of the application object's destruction, while it is still whole:
    // as its child, the manager would go with the children, when the application is a bare
    // QObject already, and the closing of a TLS connection then looks up Qt's TLS backend
    // through that half-destroyed object ("QObject::connect(QObject, Unknown): invalid nullptr
    // parameter" at the end of every run that used https).
    static QNetworkAccessManager* manager = nullptr;
    static HttpSession session([] {
        manager = new QNetworkAccessManager;
        qAddPostRoutine([] { delete manager; });
        return manager;
    }());
    return session;
}

HttpSession::HttpSession(QNetworkAccessManager* manager)
    : m_manager(manager)
{}

QCoro::Task<HttpResult> HttpSession::get(QNetworkRequest request, HttpLimits limits) const
{
    const QString logged = loggedUrl(request.url());
    if (!m_manager) {
        qCWarning(lcHttp, "GET %s refused: the network session is closed", qPrintable(logged));
        co_return TransportError{QNetworkReply::UnknownNetworkError,
                                 Texts::tr("The network session is closed.")};
    }
    qCDebug(lcHttp, "GET %s", qPrintable(logged));
    QElapsedTimer clock;
    clock.start();

    // Qt follows redirects to http and https only, never from https to http; a chain of
    // them ends after maxRedirects.
    request.setMaximumRedirectsAllowed(maxRedirects);

    // Replies are freed with deleteLater: deleting one from inside its own signals crashes.
    const std::unique_ptr<QNetworkReply, DeleteLater> owned(m_manager->get(request));
    QNetworkReply* const reply = owned.get();
    // Qt's network thread stops reading from the server when this much waits for us.
    reply->setReadBufferSize(readBufferBytes);

    enum class Stop { no, timedOut, tooLarge, malformed };
    Stop stop = Stop::no;
    // Aborting finishes the reply and so resumes this coroutine, which must not happen inside
    // one of the reply's own signals: the abort is queued.
    const auto giveUp = [&stop, reply](Stop why) {
        if (stop != Stop::no)
            return;
        stop = why;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };

    // The body is taken as it arrives, so that Qt's own buffer stays small and a body larger
    // than the limit is never held. It is read straight into place, into room for the largest
    // body allowed (and one byte more, to tell when it is passed) that is backed only where it
    // is written, and taken back whole when the body goes.
    PaddedBuffer body(limits.maxBodyBytes + 1);
    const auto take = [&body, &giveUp, reply, max = limits.maxBodyBytes] {
        const qint64 wanted = std::min(reply->bytesAvailable(), qint64(body.room()));
        if (wanted <= 0)
            return;
        const qint64 got = reply->read(body.end(), wanted);
        body.grow(qsizetype(std::max<qint64>(got, 0)));
        if (body.size() > max)
            giveUp(Stop::tooLarge);
    };

    // The idle time-out is restarted whenever data moves, like QNetworkRequest's transfer
    // time-out, but told apart from a cancellation; the deadline is not.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(limits.idleTimeout);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setInterval(limits.deadline);
    for (QTimer* timer : {&idle, &deadline})
        QObject::connect(timer, &QTimer::timeout, timer, [&giveUp] { giveUp(Stop::timedOut); });
    const auto restart = [&idle] {
        idle.start();
    };
    // Qt 6.4 reads a head of any size (a header line at about 3 s per megabyte, holding up
    // every request of its network thread meanwhile). One with more than 100 fields, or a field
    // too long for it, it drops whole and reads on as if the reply had no headers at all (and
    // so no length): such a reply, or any head larger than ours allow, is refused, at the first
    // data or at the end. An HTTP reply without a single header field is taken for one of those.
    bool headChecked = false;
    const auto checkHead = [&headChecked, &giveUp, reply](bool finished) {
        if (headChecked)
            return true;
        if (reply->rawHeaderPairs().isEmpty()) {
            const bool http =
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
                reply->url().scheme().startsWith(QLatin1String("http"));
            if (!finished || !http)
                return true;
        } else if (hasSaneHead(*reply)) {
            headChecked = true;
            return true;
        }
        headChecked = true;
        giveUp(Stop::malformed);
        return false;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &idle, [&, reply] {
        restart();
        if (!checkHead(false))
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid())
            return;
        if (length.toLongLong() > limits.maxBodyBytes)
            giveUp(Stop::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, restart);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &idle, restart);
    QObject::connect(reply, &QNetworkReply::readyRead, &idle, [&take, &stop, &checkHead] {
        if (stop == Stop::no && checkHead(false))
            take();
    });
    idle.start();
    deadline.start();

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds{-1});
    idle.stop();
    deadline.stop();
    if (stop == Stop::no && checkHead(true))
        take();

    switch (stop) {
    case Stop::timedOut:
        qCWarning(lcHttp, "GET %s timed out after %lld ms (%lld ms without data or %lld ms in all)",
                  qPrintable(logged), qint64(clock.elapsed()), qint64(limits.idleTimeout.count()),
                  qint64(limits.deadline.count()));
        co_return TransportError{QNetworkReply::TimeoutError, Texts::tr("The request timed out.")};
    case Stop::tooLarge:
        qCWarning(lcHttp, "GET %s stopped: the response is larger than %lld bytes",
                  qPrintable(logged), limits.maxBodyBytes);
        co_return TransportError{
            QNetworkReply::UnknownContentError,
            Texts::tr("The response is larger than %1.").arg(sizeText(limits.maxBodyBytes))};
    case Stop::malformed:
        co_return TransportError{QNetworkReply::ProtocolFailure,
                                 Texts::tr("The server sent a malformed reply.")};
    case Stop::no:
        break;
    }

    const QNetworkReply::NetworkError error = reply->error();
    // Qt gives a file: reply the status 200 once its body has been read: only an http or https
    // reply has a status.
    const QString scheme = reply->url().scheme();
    const QVariant status = scheme == QLatin1String("http") || scheme == QLatin1String("https")
                                ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                                : QVariant();
    if (error != QNetworkReply::NoError) {
        if (error == QNetworkReply::TooManyRedirectsError) {
            qCWarning(lcHttp, "GET %s: more than %d redirects", qPrintable(logged), maxRedirects);
            co_return TransportError{
                error, Texts::tr("The server redirected the request more than %n times.", nullptr,
                                 maxRedirects)};
        }
        // A redirect to another scheme (which Qt does not follow) or from https to http.
        if (const std::optional<QUrl> target = redirectTarget(*reply, status)) {
            qCWarning(lcHttp, "GET %s: the redirect to %s was refused, %s", qPrintable(logged),
                      qPrintable(loggedUrl(*target)), errorName(error).constData());
            co_return TransportError{
                error, Texts::tr("The redirect to %1 was refused.").arg(shownAddress(*target))};
        }
        if (isConnectionError(error) || !status.isValid()) {
            qCWarning(lcHttp, "GET %s failed after %lld ms: %s", qPrintable(logged),
                      qint64(clock.elapsed()), errorName(error).constData());
            co_return TransportError{error, reply->errorString()};
        }
        // Qt derives errors of its own from statuses of 400 and above; beside a lower status,
        // the error is about the body.
        if (status.toInt() < 400) {
            qCWarning(lcHttp, "GET %s: status %d, but the body could not be read: %s",
                      qPrintable(logged), status.toInt(), errorName(error).constData());
            co_return TransportError{error,
                                     error == QNetworkReply::UnknownContentError
                                         ? Texts::tr("The response could not be decompressed.")
                                         : reply->errorString()};
        }
    }

    qCInfo(lcHttp, "GET %s: status %s, %lld bytes in %lld ms", qPrintable(logged),
           status.isValid() ? QByteArray::number(status.toInt()).constData() : "none",
           qint64(body.size()), qint64(clock.elapsed()));
    HttpReply result;
    if (status.isValid())
        result.statusCode = status.toInt();
    result.body = std::move(body);
    co_return result;
}

} // namespace kelvra
