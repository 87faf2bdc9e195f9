/*
 * Loads the base URL from the settings store at construction, with a built-in default, and writes
 * it back on each change.
 */
#include "app_settings.h"

#include "http_logging.h"
#include "settings_logging.h"

namespace kelvra {

AppSettings::AppSettings(QObject* parent)
    : QObject(parent)
    , m_baseURL(m_store.text(QString::fromLatin1(baseURLKey))
                    .value_or(QString::fromLatin1(defaultBaseURL)))
{
    qCInfo(lcSettings, "settings file %s", qPrintable(m_store.fileName()));
}

void AppSettings::setBaseURL(const QString& baseURL)
{
    m_baseURL = baseURL;
    qCDebug(lcSettings, "backend address set to %s", qPrintable(loggedUrl(QUrl(m_baseURL))));
    Q_EMIT baseURLChanged();
    // No failure becomes an empty text, so a successful write after a failed one clears saveError
    // and notifies.
    const QString failure =
        m_store.setText(QString::fromLatin1(baseURLKey), m_baseURL).value_or(QString());
    if (failure != m_saveError) {
        m_saveError = failure;
        Q_EMIT saveErrorChanged();
    }
}

} // namespace kelvra
