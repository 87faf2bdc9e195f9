/*
 * Loads the account snapshot, falls back to the sample on failure, and then checks for updates,
 * publishing each result through a setter that emits its signal. Loads and update checks may
 * overlap, so each takes a ticket before it suspends and compares it afterwards. A lifetime guard
 * covers the case where the view model is destroyed during a wait.
 */
#include "app_view_model.h"

#include "account_logging.h"
#include "http_logging.h"
#include "update_logging.h"

#include "demo_data.h"
#include "update_service.h"

namespace kelvra {

AppViewModel::AppViewModel(QObject* parent)
    : QObject(parent)
    , m_settings(new AppSettings(this))
    , m_updateFeed(UpdateService::feedURL(), QUrl::StrictMode)
    , m_updateCheckEnabled(UpdateService::checksEnabled())
{}

void AppViewModel::setUpdateCheckEnabled(bool enabled)
{
    if (enabled == m_updateCheckEnabled)
        return;
    m_updateCheckEnabled = enabled;
    Q_EMIT updateCheckEnabledChanged();
}

std::optional<APIClientError> AppViewModel::whyNotUsable(const QString& baseURL)
{
    // QString::trimmed() drops exactly the white space and line breaks of Unicode: tab, line
    // feed, vertical tab, form feed, carriage return, U+0085 and the space, line and
    // paragraph separators, no-break space included.
    const QUrl url(baseURL.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) {
        // Not even a part of it: what was typed may hold a password.
        qCWarning(lcAccount, "the backend address is not a valid URL");
        return APIClientError::invalidBaseURL();
    }
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        qCWarning(lcAccount, "the backend address is not an http or https address with a host");
        return APIClientError::nonWebBaseURL();
    }
    return std::nullopt;
}

QCoro::Task<APIClient::Outcome<SharedSnapshot>> AppViewModel::fetchSnapshot(QString baseURL)
{
    if (const std::optional<APIClientError> why = whyNotUsable(baseURL))
        co_return APIClient::Error{*why};
    // Trimmed and parsed the same way as in whyNotUsable(), so the address requested is the one
    // that was checked. The client lives in this coroutine's frame until the fetch ends.
    const APIClient client(QUrl(baseURL.trimmed(), QUrl::StrictMode), HttpSession::shared());
    co_return co_await client.fetchSnapshot();
}

QCoro::Task<> AppViewModel::load()
{
    // Taken before the first suspension; after each co_await it has to be tested before any member
    // is touched.
    const Lifetime::Guard alive = m_lifetime.guard();
    const quint64 ticket = ++m_loadTicket;
    setIsLoading(true);
    // The old error goes at once, while the previous snapshot stays on show until this load has a
    // result.
    setErrorMessage(std::nullopt);
    qCInfo(lcAccount, "load %llu started from %s", ticket,
           qPrintable(loggedUrl(QUrl(m_settings->baseURL().trimmed()))));

    APIClient::Outcome<SharedSnapshot> fetched = co_await fetchSnapshot(m_settings->baseURL());
    // Gone, or a newer load has started since: the newer one publishes, this one is dropped.
    if (!alive)
        co_return;
    // If load 2 starts while load 1 waits, m_loadTicket is 2, and load 1 returns here without
    // touching what load 2 publishes.
    if (ticket != m_loadTicket) {
        qCInfo(lcAccount, "load %llu dropped: load %llu started since", ticket, m_loadTicket);
        co_return;
    }
    if (fetched) {
        qCInfo(lcAccount, "load %llu ended: online", ticket);
        setSnapshot(std::move(fetched).value());
        setIsOffline(false);
    } else {
        qCWarning(lcAccount, "load %llu ended: offline, showing the sample: %s", ticket,
                  qPrintable(APIClient::localizedDescription(fetched.error())));
        // The sample is a shared constant, so this passes on a copy of it.
        setSnapshot(DemoData::snapshot());
        setIsOffline(true);
        setErrorMessage(APIClient::localizedDescription(fetched.error()));
    }

    // isLoading stays true during the update check, although the snapshot is already published.
    co_await checkForUpdates();
    // A load overtaken during the check leaves the flag set, because the newer load clears it.
    if (!alive || ticket != m_loadTicket)
        co_return;
    setIsLoading(false);
}

QCoro::Task<> AppViewModel::checkForUpdates()
{
    // Returns before taking a ticket, so didCheckUpdates and any earlier result stay as they were.
    if (!m_updateCheckEnabled)
        co_return;
    const Lifetime::Guard alive = m_lifetime.guard();
    // Counted apart from loads, so a check started on its own doesn't cause a running load to be
    // dropped.
    const quint64 ticket = ++m_updateTicket;
    UpdateService::CheckOutcome outcome = co_await UpdateService::checkFeed(m_updateFeed);
    if (!alive)
        co_return;
    if (ticket != m_updateTicket) {
        qCInfo(lcUpdate, "update check %llu dropped: check %llu started since", ticket,
               m_updateTicket);
        co_return;
    }
    if (outcome.failure) {
        // A check that did not get through says nothing about what is out.
        setUpdateCheckError(std::move(outcome.failure));
    } else {
        setUpdateCheckError(std::nullopt);
        // A completed check that found nothing also withdraws an update offered earlier.
        setUpdate(std::move(outcome.update));
    }
    // Set after a failed check as well; updateCheckError tells the two apart.
    setDidCheckUpdates(true);
}

void AppViewModel::setSnapshot(AppSnapshot snapshot)
{
    setSnapshot(SharedSnapshot(std::move(snapshot)));
}

void AppViewModel::setSnapshot(SharedSnapshot snapshot)
{
    // Stored before the signal, so that handlers reading the property see the new snapshot.
    m_snapshot = std::move(snapshot);
    Q_EMIT snapshotChanged();
}

void AppViewModel::setIsOffline(bool isOffline)
{
    m_isOffline = isOffline;
    Q_EMIT isOfflineChanged();
}

void AppViewModel::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void AppViewModel::setUpdate(std::optional<AppUpdate> update)
{
    m_update = std::move(update);
    Q_EMIT updateChanged();
}

void AppViewModel::setDidCheckUpdates(bool didCheckUpdates)
{
    m_didCheckUpdates = didCheckUpdates;
    Q_EMIT didCheckUpdatesChanged();
}

void AppViewModel::setUpdateCheckError(std::optional<QString> error)
{
    m_updateCheckError = std::move(error);
    Q_EMIT updateCheckErrorChanged();
}

QVariant AppViewModel::updateCheckErrorValue() const
{
    // An invalid QVariant reaches QML as undefined.
    return m_updateCheckError ? QVariant(*m_updateCheckError) : QVariant();
}

void AppViewModel::setIsLoading(bool isLoading)
{
    // A second load started during the first therefore doesn't notify again.
    if (m_isLoading == isLoading)
        return;
    m_isLoading = isLoading;
    Q_EMIT isLoadingChanged();
}

QVariant AppViewModel::errorMessageValue() const
{
    return m_errorMessage ? QVariant(*m_errorMessage) : QVariant();
}

QVariant AppViewModel::updateValue() const
{
    return m_update ? QVariant::fromValue(*m_update) : QVariant();
}

} // namespace kelvra
