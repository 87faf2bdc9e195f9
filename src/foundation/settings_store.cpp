#include "settings_store.h"

#include "settings_logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kelvra {

namespace {

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::SettingsStore)
};

// A settings object of its own for every use: once a write has failed, a QSettings reports the
// failure for the rest of its life, even after later writes succeed.
QSettings open()
{
    return {QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
            QStringLiteral("kelvra-vpn")};
}

// QSettings says no more than "access error"; trying the way it writes tells why.
QString whyNotWritable(const QString& fileName)
{
    const QDir folder = QFileInfo(fileName).absoluteDir();
    if (!folder.exists())
        return Texts::tr("its folder %1 cannot be made")
            .arg(QDir::toNativeSeparators(folder.path()));
    QSaveFile probe(fileName);
    if (!probe.open(QIODevice::WriteOnly))
        return probe.errorString();
    probe.cancelWriting();
    return Texts::tr("access denied");
}

// What is stored under key when it is of the type wanted. A value of another type (a byte value
// or a comma list typed into the file by hand where a text belongs, say) is ignored.
QVariant stored(const QString& key, QMetaType::Type type)
{
    const QSettings settings = open();
    QVariant value = settings.value(key);
    if (value.typeId() == type || !value.isValid())
        return value;
    qCWarning(lcSettings, "%s in %s is not a %s (type %d); it is ignored", qPrintable(key),
              qPrintable(settings.fileName()), QMetaType(type).name(), value.typeId());
    return {};
}

} // namespace

std::optional<QString> SettingsStore::text(const QString& key) const
{
    const QVariant value = stored(key, QMetaType::QString);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> SettingsStore::setText(const QString& key, const QString& value)
{
    return write(key, value);
}

std::optional<QByteArray> SettingsStore::data(const QString& key) const
{
    const QVariant value = stored(key, QMetaType::QByteArray);
    if (!value.isValid())
        return std::nullopt;
    return value.toByteArray();
}

std::optional<QString> SettingsStore::setData(const QString& key, const QByteArray& value)
{
    return write(key, value);
}

QString SettingsStore::fileName() const
{
    return open().fileName();
}

std::optional<QString> SettingsStore::write(const QString& key, const QVariant& value)
{
    QSettings settings = open();
    // The file names the VPN server and the user: it is the user's alone from the start. The
    // settings are written by replacing the file, which keeps its permissions.
    const QString path = settings.fileName();
    if (!QFileInfo::exists(path) && QDir().mkpath(QFileInfo(path).path())) {
        QFile file(path);
        static_cast<void>(file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    settings.setValue(key, value);
    // Written to a new file that then replaces the old one: a failed write changes nothing
    // on disk.
    settings.sync();
    switch (settings.status()) {
    case QSettings::NoError:
        qCDebug(lcSettings, "%s written to %s", qPrintable(key), qPrintable(path));
        return std::nullopt;
    case QSettings::AccessError: {
        const QString why = whyNotWritable(settings.fileName());
        qCWarning(lcSettings, "%s could not be written to %s: access error (status %d), %s",
                  qPrintable(key), qPrintable(path), int(settings.status()), qPrintable(why));
        return Texts::tr("the settings file %1 cannot be written (%2)")
            .arg(QDir::toNativeSeparators(settings.fileName()), why);
    }
    case QSettings::FormatError:
        qCWarning(lcSettings, "%s could not be written to %s: format error (status %d)",
                  qPrintable(key), qPrintable(path), int(settings.status()));
        return Texts::tr("the settings file %1 is not a valid settings file")
            .arg(QDir::toNativeSeparators(settings.fileName()));
    }
    return std::nullopt;
}

} // namespace kelvra
