/*
 * Fetches JSON below a base URL and turns it into a value ready for use. fetchSnapshot() names the
 * record to parse and the form to publish, and request() does the steps in order: build the URL,
 * await the GET, judge the status, then parse on a worker thread. A failure at any step ends the
 * request with one alternative of Error, so the caller gets either a finished value or one error.
 */
#include "api_client.h"

#include "background.h"

namespace kelvra {

APIClient::APIClient(QUrl baseURL, HttpSession& session, HttpLimits limits)
    : m_baseURL(std::move(baseURL))
    , m_session(&session)
    , m_limits(limits)
{}

QCoro::Task<APIClient::Outcome<SharedSnapshot>> APIClient::fetchSnapshot() const
{
    // The client is copied into the coroutine's frame, so this object may go away while the
    // request is suspended. The session is held by pointer and has to outlive the request.
    return request<AppSnapshot, SharedSnapshot>(*this, QString::fromLatin1(snapshotPath));
}

QUrl APIClient::appending(QStringView path) const
{
    // The slashes are trimmed on both sides before one is put back: a base path of "/a//" and a
    // path of "/x" give "/a/x", and a bare host gives "/x".
    QString joined = m_baseURL.path(QUrl::FullyEncoded);
    while (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    while (path.startsWith(QLatin1Char('/')))
        path = path.sliced(1);
    joined += QLatin1Char('/');
    joined += path;

    QUrl url = m_baseURL;
    url.setPath(joined, QUrl::TolerantMode);
    return url;
}

QString APIClient::localizedDescription(const Error& error)
{
    struct Describe
    {
        QString operator()(const APIClientError& e) const { return e.errorDescription(); }
        QString operator()(const TransportError& e) const { return e.message; }
        QString operator()(const JsonError& e) const { return e.message; }
    };
    return std::visit(Describe{}, error);
}

template <typename Record, typename Published>
QCoro::Task<APIClient::Outcome<Published>> APIClient::request(APIClient client, QString path)
{
    QNetworkRequest request(client.appending(path));
    request.setRawHeader("Accept", "application/json");

    HttpResult sent = co_await client.m_session->get(request, client.m_limits);
    if (!sent)
        co_return Error{sent.error()};

    HttpReply& reply = sent.value();
    if (!reply.statusCode)
        co_return Error{APIClientError::invalidResponse()};
    // Only an informational reply arrived where the final one should be.
    if (*reply.statusCode >= 100 && *reply.statusCode <= 199)
        co_return Error{APIClientError::informationalResponse(*reply.statusCode)};
    // Redirects count as failures here too: a 304 that gets this far becomes serverStatus(304).
    if (*reply.statusCode < 200 || *reply.statusCode > 299)
        co_return Error{APIClientError::serverStatus(*reply.statusCode)};

    // Reading a large document and publishing it take a while: never on the caller's thread.
    // (The work is named: GCC 12 destroys a temporary argument of a co_await expression twice.)
    auto read = [body = std::move(reply.body)]() -> JsonResult<Published> {
        JsonResult<Record> record = Record::fromJsonBuffer(body);
        if (!record)
            return record.error();
        return Published(std::move(record).value());
    };
    JsonResult<Published> published = co_await inBackground(std::move(read));
    if (!published)
        co_return Error{published.error()};
    co_return std::move(published).value();
}

} // namespace kelvra
