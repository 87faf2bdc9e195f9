/*
 * Gives each kind of client failure one translated sentence for the user. Only the two kinds that
 * carry an HTTP status put the number into their text.
 */
#include "api_client_error.h"

#include <QCoreApplication>

namespace kelvra {

QString APIClientError::errorDescription() const
{
    // Without a default label the compiler can warn when a new kind has no text.
    switch (m_case) {
    case Case::serverStatus:
        return QCoreApplication::translate("APIClientError",
                                           "The Kelvra VPN server returned status %1.")
            .arg(m_statusCode);
    case Case::invalidBaseURL:
        return QCoreApplication::translate("APIClientError",
                                           "The Kelvra VPN server address is invalid.");
    case Case::nonWebBaseURL:
        return QCoreApplication::translate(
            "APIClientError",
            "The Kelvra VPN server address must begin with http:// or https:// and name a host.");
    case Case::invalidResponse:
        return QCoreApplication::translate(
            "APIClientError", "The Kelvra VPN server returned an unreadable response.");
    case Case::informationalResponse:
        return QCoreApplication::translate(
                   "APIClientError",
                   "The Kelvra VPN server sent only an informational reply (status %1).")
            .arg(m_statusCode);
    }
    // Reached only if m_case holds none of the listed kinds.
    return {};
}

} // namespace kelvra
