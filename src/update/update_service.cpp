/*
 * Fetches the update feed and turns it into an AppUpdate when its version is newer than the
 * running one. checkFeed() runs the whole course: it awaits the reply, checks the status, has
 * offer() read the body on a worker thread and logs how it went. offer() parses the document,
 * compares versions with isNewer() and passes the links through webLink(). check() is checkFeed()
 * without the reason for a failure. The functions here keep no state between calls.
 */
#include "update_service.h"

#include "app_identity.h"
#include "appcast.h"
#include "background.h"
#include "http_logging.h"
#include "http_session.h"
#include "update_logging.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvra::UpdateService {

namespace {

// Dot-separated pieces as signed 64-bit numbers; empty pieces are dropped.
std::vector<std::int64_t> pieces(const QString& version)
{
    std::vector<std::int64_t> numbers;
    const std::string text = version.toStdString();
    // "1.10" has size 4: its pieces start at 0 and 2, then start becomes 5 and the loop ends. An
    // empty text gives one empty piece, so no numbers at all.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        std::string_view piece(text.data() + start, end - start);
        // Moved on before the test for an empty piece, or its continue would repeat the same piece
        // forever.
        start = end + 1;
        if (piece.empty())
            continue;

        // An optional single sign, then one or more ASCII digits that fit; anything else is 0.
        std::int64_t value = 0;
        const bool negative = piece.front() == '-';
        std::string_view digits = (negative || piece.front() == '+') ? piece.substr(1) : piece;
        const bool numeric =
            !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
        // std::from_chars takes a leading minus but no plus, so a plus is left out of what it
        // parses.
        if (numeric) {
            // Parse with the minus sign so that the most negative value fits too.
            const std::string_view parsed = negative ? piece : digits;
            const auto [end, error] =
                std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
            if (error != std::errc() || end != parsed.data() + parsed.size())
                value = 0;
        }
        numbers.push_back(value);
    }
    return numbers;
}

// A link from the feed, when it is one the system may open (isWebLink).
std::optional<QUrl> webLink(const std::string& text)
{
    // Strict mode makes a malformed address invalid instead of repairing it, and isWebLink() then
    // refuses it.
    QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!isWebLink(url)) {
        // Only the scheme (letters, digits, "+-."): the rest comes from outside and may hold
        // anything.
        qCWarning(lcUpdate, "a link of the feed was refused: %s scheme \"%s\"%s",
                  url.isValid() ? "valid URL," : "not a valid URL,", qPrintable(url.scheme()),
                  url.userInfo().isEmpty() ? "" : " with user info");
        return std::nullopt;
    }
    return url;
}

} // namespace

QString feedURL()
{
    // QStringLiteral needs the macro to expand to a string literal.
    return QStringLiteral(KELVRA_UPDATE_FEED_URL);
}

bool checksEnabled()
{
    return KELVRA_UPDATE_CHECK != 0;
}

QString storeSearchURL()
{
    return QStringLiteral(KELVRA_STORE_SEARCH_URL);
}

bool isNewer(const QString& candidate, const QString& current)
{
    const std::vector<std::int64_t> a = pieces(candidate);
    const std::vector<std::int64_t> b = pieces(current);
    // "1.10" against "1.9" is decided at the second piece, 10 over 9, where comparing text would
    // say the opposite. "1.2" and "1.2.0" come out equal, so neither is newer.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::int64_t x = i < a.size() ? a[i] : 0;
        const std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

JsonResult<std::optional<AppUpdate>> offer(QByteArrayView document, const QString& currentVersion)
{
    JsonResult<Appcast> read = Appcast::fromJson(document);
    if (!read)
        return read.error();
    const Appcast& appcast = read.value();

    const QString version = QString::fromStdString(appcast.version);
    // A result holding an empty optional means the feed was read and has nothing newer; it is not
    // an error.
    if (!isNewer(version, currentVersion))
        return std::optional<AppUpdate>();

    AppUpdate update;
    update.version = version;
    update.notes = QString::fromStdString(appcast.notes.value_or(std::string()));
    // A refused download link leaves downloadURL empty, and AppUpdate::link() then falls back to
    // the store link.
    if (appcast.downloadUrl)
        update.downloadURL = webLink(*appcast.downloadUrl);
    // The search page steps in only when the feed names no store link; one that is named but
    // refused leaves appStoreURL empty.
    update.appStoreURL = webLink(appcast.appStoreUrl.value_or(storeSearchURL().toStdString()));
    return std::optional<AppUpdate>(std::move(update));
}

QCoro::Task<std::optional<AppUpdate>> check(QUrl feed, std::optional<QString> currentVersion,
                                            HttpLimits feedLimits)
{
    co_return (co_await checkFeed(std::move(feed), std::move(currentVersion), feedLimits)).update;
}

QCoro::Task<CheckOutcome> checkFeed(QUrl feed, std::optional<QString> currentVersion,
                                    HttpLimits feedLimits)
{
    // The reference to feed stays good across each co_await because the parameter lives in the
    // coroutine's frame.
    const auto failed = [&feed](QString why) {
        qCWarning(lcUpdate, "the update check of %s failed: %s", qPrintable(loggedUrl(feed)),
                  qPrintable(why));
        return CheckOutcome{std::nullopt, std::move(why)};
    };
    if (!feed.isValid())
        co_return failed(QCoreApplication::translate("UpdateService",
                                                     "The update feed's address is not valid."));

    QNetworkRequest request(feed);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    HttpResult sent = co_await HttpSession::shared().get(request, feedLimits);
    if (!sent)
        co_return failed(sent.error().message);
    HttpReply& reply = sent.value();
    if (!reply.statusCode)
        co_return failed(QCoreApplication::translate("UpdateService",
                                                     "The update feed is not on a web server."));
    // Only 2xx goes on to the reader, so a 404's error page is not parsed as a feed.
    if (*reply.statusCode < 200 || *reply.statusCode > 299)
        co_return failed(
            QCoreApplication::translate("UpdateService", "The update feed answered with status %1.")
                .arg(*reply.statusCode));

    // Named: GCC 12 destroys a temporary argument of a co_await expression twice.
    auto read = [body = std::move(reply.body),
                 current = currentVersion.value_or(AppIdentity::currentVersion())] {
        // The closure owns both the body and the version, so the view stays valid on the worker
        // thread.
        return offer(body.view(), current);
    };
    const JsonResult<std::optional<AppUpdate>> offered = co_await inBackground(std::move(read));
    if (!offered)
        co_return failed(
            QCoreApplication::translate("UpdateService", "The update feed cannot be read: %1")
                .arg(offered.error().message));
    // The version text comes from the feed, so the log takes no more than its first 64 characters.
    if (offered.value())
        qCInfo(lcUpdate, "version %s is out, offered",
               qPrintable(offered.value()->version.left(64)));
    else
        qCInfo(lcUpdate, "no newer version than %s",
               qPrintable(currentVersion.value_or(AppIdentity::currentVersion())));
    co_return CheckOutcome{offered.value(), std::nullopt};
}

} // namespace kelvra::UpdateService
