/*
 * Turns the last tunnel failure into a small JSON record in the settings and back. save() writes
 * what toJson() makes, and load() passes the stored bytes to fromJson(), which treats them as
 * foreign input and gives nothing when size, structure or types do not fit.
 */
#include "last_failure.h"

#include "settings_store.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kelvra {

namespace {

// A record is a line of text, not a document: anything longer is not ours.
constexpr qsizetype maxRecordBytes = 4096;
// Applied on writing and again on reading. 1000 UTF-16 units of up to three UTF-8 bytes each take
// 3000 bytes before any JSON escapes, against the 4096 accepted above.
constexpr qsizetype maxTextChars = 1000;

} // namespace

std::optional<LastFailure> LastFailure::load()
{
    const std::optional<QByteArray> stored = SettingsStore().data(QLatin1String(settingsKey));
    return stored ? fromJson(*stored) : std::nullopt;
}

std::optional<QString> LastFailure::save() const
{
    return SettingsStore().setData(QLatin1String(settingsKey), toJson());
}

QByteArray LastFailure::toJson() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("reason"), reason},
                                     {QStringLiteral("text"), text.left(maxTextChars)},
                                     {QStringLiteral("at"), at.toUTC().toString(Qt::ISODate)}})
        .toJson(QJsonDocument::Compact);
}

std::optional<LastFailure> LastFailure::fromJson(const QByteArray& document)
{
    if (document.size() > maxRecordBytes)
        return std::nullopt;
    const QJsonDocument parsed = QJsonDocument::fromJson(document);
    const QJsonObject object = parsed.object();
    const QJsonValue reason = object.value(QStringLiteral("reason"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    if (!parsed.isObject() || !reason.isDouble() || !text.isString())
        return std::nullopt;
    const double number = reason.toDouble();
    if (number != double(int(number)) || number < 0 || number > 0xffff)
        return std::nullopt;
    LastFailure failure;
    failure.reason = int(number);
    failure.text = text.toString().left(maxTextChars);
    // A missing or unreadable time does not reject the record; at is then an invalid QDateTime.
    // Times are stored in UTC to the second, so milliseconds do not survive a round trip.
    failure.at = QDateTime::fromString(object.value(QStringLiteral("at")).toString(), Qt::ISODate);
    return failure;
}

} // namespace kelvra
