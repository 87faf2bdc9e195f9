#pragma once

#include "app_update.h"
#include "http_session.h"
#include "json_reader.h"

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace kelvra::UpdateService {

// Where the feed is published and where the store's search page is; set at build time
// (KELVRA_UPDATE_FEED_URL and KELVRA_STORE_SEARCH_URL).
QString feedURL();
QString storeSearchURL();

// Whether the app checks the feed at all; set at build time (KELVRA_UPDATE_CHECK), off where a
// distribution's package manager brings the updates.
bool checksEnabled();

// 12 s without data, 30 s for the whole reply, a feed of at most 1 MB.
inline constexpr HttpLimits limits{std::chrono::seconds{12}, std::chrono::seconds{30},
                                   qint64{1024} * 1024};

// Asks the feed (normally feedURL()) whether a version newer than the running one, or than
// currentVersion when given, is out. Never fails: a feed that cannot be fetched or read is the
// same as no update. Every call goes to the network, and the feed is read on a worker thread.
QCoro::Task<std::optional<AppUpdate>> check(QUrl feed,
                                            std::optional<QString> currentVersion = std::nullopt,
                                            HttpLimits feedLimits = limits);

// What one check came to: the feed was read (with an update on offer, or none), or it could
// not be, and why.
struct CheckOutcome
{
    std::optional<AppUpdate> update;
    // Set when the check could not be completed; update is then empty.
    std::optional<QString> failure;
};

// check(), telling a feed that could not be read from one that offers nothing newer.
QCoro::Task<CheckOutcome> checkFeed(QUrl feed, std::optional<QString> currentVersion = std::nullopt,
                                    HttpLimits feedLimits = limits);

// What a feed document offers against a running version: an update, none when the feed's
// version is not newer, or why the document is unreadable.
JsonResult<std::optional<AppUpdate>> offer(QByteArrayView document, const QString& currentVersion);

// Whether candidate is strictly newer than current: numeric pieces between dots, compared in
// order, missing pieces and pieces that are not a number counting as 0.
bool isNewer(const QString& candidate, const QString& current);

} // namespace kelvra::UpdateService
