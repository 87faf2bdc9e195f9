#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <optional>

namespace kelvra {

// The user's settings file: an INI file at $XDG_CONFIG_HOME/Kelvra/kelvra-vpn.conf
// (~/.config/Kelvra/kelvra-vpn.conf by default). Every write reaches the disk at once, or says
// why it did not; a write that fails leaves the file as it was.
class SettingsStore
{
public:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The text stored under key, or nothing when no text is stored there.
    std::optional<QString> text(const QString& key) const;
    // Nothing when the value reached the file; otherwise why not, in words for the user
    // ("the settings file … cannot be written (Permission denied)").
    [[nodiscard]] std::optional<QString> setText(const QString& key, const QString& value);

    // The raw bytes stored under key, or nothing when no byte value is stored there.
    std::optional<QByteArray> data(const QString& key) const;
    [[nodiscard]] std::optional<QString> setData(const QString& key, const QByteArray& value);

    QString fileName() const;

private:
    std::optional<QString> write(const QString& key, const QVariant& value);
};

} // namespace kelvra
