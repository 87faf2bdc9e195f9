#include "settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvra {

SettingsStore::SettingsStore()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
                 QStringLiteral("kelvra-vpn"))
{
    // The file names the VPN server and the user: it is the user's alone from the start. The
    // settings are written by replacing the file, which keeps its permissions.
    const QString path = m_settings.fileName();
    if (!QFileInfo::exists(path) && QDir().mkpath(QFileInfo(path).path())) {
        QFile file(path);
        (void)file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

std::optional<QString> SettingsStore::text(const QString& key) const
{
    const QVariant value = m_settings.value(key);
    // A byte value or a comma list typed into the file by hand is not a text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void SettingsStore::setText(const QString& key, const QString& value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}

std::optional<QByteArray> SettingsStore::data(const QString& key) const
{
    const QVariant value = m_settings.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

void SettingsStore::setData(const QString& key, const QByteArray& value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}

QString SettingsStore::fileName() const
{
    return m_settings.fileName();
}

} // namespace kelvra
