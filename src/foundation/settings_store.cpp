#include "settings_store.h"

#include "private_file.h"
#include "settings_logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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

// A settings file larger than this is none of ours: it is not carried over.
constexpr std::size_t largestFile = 16 << 20;

// The lines QSettings writes for key = value alone: its section header and the entry.
std::optional<std::pair<QByteArray, QByteArray>> serialized(const QString& key,
                                                            const QVariant& value)
{
    QTemporaryFile scratch;
    if (!scratch.open())
        return std::nullopt;
    scratch.close();
    {
        QSettings one(scratch.fileName(), QSettings::IniFormat);
        one.setValue(key, value);
        one.sync();
        if (one.status() != QSettings::NoError)
            return std::nullopt;
    }
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = written.readAll().split('\n');
    if (lines.size() < 2 || !lines[0].startsWith('[') || !lines[1].contains('='))
        return std::nullopt;
    return std::pair{lines[0].trimmed(), lines[1]};
}

// The file's text with the entry set: the entry's line replaced where the section holds the
// key (a second one of it dropped), added at the section's end otherwise, and every other line
// kept exactly as it was, also one that QSettings could not read back.
QByteArray withEntry(const QByteArray& text, const QByteArray& section, const QByteArray& entry)
{
    const QByteArray key = entry.left(entry.indexOf('=')).trimmed();
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Keys above the first section belong to the general one.
    QByteArray current = "[General]";
    qsizetype sectionEnd = -1; // after the last line of the section with content
    bool replaced = false;
    QList<QByteArray> out;
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            current = trimmed;
        } else if (current == section) {
            const qsizetype equals = trimmed.indexOf('=');
            if (equals > 0 && trimmed.left(equals).trimmed() == key) {
                if (!replaced)
                    out.push_back(entry);
                replaced = true;
                sectionEnd = out.size();
                continue;
            }
        }
        out.push_back(line);
        if (current == section && !trimmed.isEmpty())
            sectionEnd = out.size();
    }
    if (!replaced) {
        if (sectionEnd < 0) {
            if (!out.isEmpty() && !out.last().trimmed().isEmpty())
                out.push_back({});
            out.push_back(section);
            sectionEnd = out.size();
        }
        out.insert(sectionEnd, entry);
    }
    return out.join('\n') + '\n';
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
    // The file names the VPN server and the user: it is the user's alone. It is replaced whole
    // by a new file (never written through a link that stands in its place), and only the
    // entry's own line changes, so a value typed into it by hand that cannot be read back is
    // left as it was.
    const QString path = fileName();
    const auto cannotWrite = [&](const QString& why) {
        qCWarning(lcSettings, "%s could not be written to %s: %s", qPrintable(key),
                  qPrintable(path), qPrintable(why));
        return Texts::tr("the settings file %1 cannot be written (%2)")
            .arg(QDir::toNativeSeparators(path), why);
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return cannotWrite(
            Texts::tr("its folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));
    const auto entry = serialized(key, value);
    if (!entry)
        return cannotWrite(Texts::tr("access denied"));
    const QByteArray before = PrivateFile::readRegular(path, largestFile).value_or(QByteArray());
    if (const std::optional<QString> why =
            PrivateFile::replace(path, withEntry(before, entry->first, entry->second)))
        return cannotWrite(*why);
    qCDebug(lcSettings, "%s written to %s", qPrintable(key), qPrintable(path));
    return std::nullopt;
}

} // namespace kelvra
