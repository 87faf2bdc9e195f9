#pragma once

#include "platform/settings_store.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace kelvra {

// The backend base URL, kept in the settings file under "vpnBaseURL".
class AppSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The view model owns the settings.")
    Q_PROPERTY(QString baseURL READ baseURL WRITE setBaseURL NOTIFY baseURLChanged)

public:
    static constexpr const char* defaultBaseURL = "http://127.0.0.1:8088";
    static constexpr const char* baseURLKey = "vpnBaseURL";

    explicit AppSettings(QObject* parent = nullptr);

    // Exactly as entered: not trimmed, not checked.
    QString baseURL() const { return m_baseURL; }
    // Notifies and writes the value to the settings file, on every call.
    void setBaseURL(const QString& baseURL);

Q_SIGNALS:
    void baseURLChanged();

private:
    SettingsStore m_store;
    QString m_baseURL;
};

} // namespace kelvra
