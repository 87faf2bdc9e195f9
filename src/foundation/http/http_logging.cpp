#include "http_logging.h"

namespace kelvra {

// Info and above by default; QT_LOGGING_RULES="kelvra.http.debug=true" adds the details.
Q_LOGGING_CATEGORY(lcHttp, "kelvra.http", QtInfoMsg)

QString loggedUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace kelvra
