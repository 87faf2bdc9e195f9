#pragma once

// HTTP requests: each one's address, outcome, status and size.

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

namespace kelvra {

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

// An address as it may be logged: without user name and password, whose place the backend's
// address may hold, and without the query and fragment, which may carry tokens.
QString loggedUrl(const QUrl& url);

} // namespace kelvra
