#pragma once

#include "api_client_error.h"
#include "app_snapshot.h"
#include "http_session.h"
#include "json_reader.h"
#include "result.h"
#include "shared_snapshot.h"

#include <QCoroTask>
#include <QUrl>

#include <variant>

namespace kelvra {

// The only way to the account backend: a GET below a base URL whose JSON body is read into a
// record. A small value, never changed once made.
class APIClient
{
public:
    // Any failure of a request: the client's own error, or the lower layer's as it came.
    using Error = std::variant<APIClientError, TransportError, JsonError>;
    template <typename T>
    using Outcome = Result<T, Error>;

    // 15 s without data, two minutes for the whole reply, a body of at most 64 MB.
    static constexpr HttpLimits defaultLimits{std::chrono::seconds{15}, std::chrono::seconds{120},
                                              qint64{64} * 1024 * 1024};
    static constexpr const char* snapshotPath = "/api/v1/snapshot";

    APIClient(QUrl baseURL, HttpSession& session, HttpLimits limits = defaultLimits);

    const QUrl& baseURL() const { return m_baseURL; }

    // GET /api/v1/snapshot below the base URL. The body is read and the snapshot published
    // (its items grouped by section) on a worker thread; the caller resumes on its own thread
    // with the finished snapshot, which it only has to hand on.
    QCoro::Task<Outcome<SharedSnapshot>> fetchSnapshot() const;

    // The base URL with path appended, with exactly one slash at the join.
    QUrl appending(QStringView path) const;

    // The text a person sees for an error.
    static QString localizedDescription(const Error& error);

private:
    // Reads the body into a Record and makes a Published of it, both on a worker thread.
    template <typename Record, typename Published>
    static QCoro::Task<Outcome<Published>> request(APIClient client, QString path);

    QUrl m_baseURL;
    HttpSession* m_session;
    HttpLimits m_limits;
};

} // namespace kelvra
