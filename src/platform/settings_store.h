#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <optional>

namespace kelvra {

// The user's settings file: an INI file at $XDG_CONFIG_HOME/Kelvra/kelvra-vpn.conf
// (~/.config/Kelvra/kelvra-vpn.conf by default). Every write reaches the disk at once.
class SettingsStore
{
public:
    SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The text stored under key, or nothing when no text is stored there.
    std::optional<QString> text(const QString& key) const;
    void setText(const QString& key, const QString& value);

    // The raw bytes stored under key, or nothing when no byte value is stored there.
    std::optional<QByteArray> data(const QString& key) const;
    void setData(const QString& key, const QByteArray& value);

    QString fileName() const;

private:
    mutable QSettings m_settings;
};

} // namespace kelvra
