#pragma once

#include "settings_store.h"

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
    // Why the last write of the base URL did not reach the settings file; empty when it did.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

public:
    static constexpr const char* defaultBaseURL = "http://127.0.0.1:8088";
    static constexpr const char* baseURLKey = "vpnBaseURL";

    explicit AppSettings(QObject* parent = nullptr);

    // Exactly as entered: not trimmed, not checked.
    QString baseURL() const { return m_baseURL; }
    // Notifies and writes the value to the settings file, on every call. When the file
    // cannot be written, the value is still in force until the app ends, and saveError says
    // why it was not stored.
    void setBaseURL(const QString& baseURL);

    QString saveError() const { return m_saveError; }

Q_SIGNALS:
    void baseURLChanged();
    void saveErrorChanged();

private:
    SettingsStore m_store;
    QString m_baseURL;
    QString m_saveError;
};

} // namespace kelvra
