/*
 * Checks the VPN profile's fields and moves the profile and its on/off switches to and from the
 * settings store. The profile travels as JSON described by one field table, while each switch is a
 * plain text value. Validation stands apart from storage: saving does not run the checks, so a
 * caller that wants only valid profiles has to ask for the problems first. No state is shared
 * between calls; each load or save goes through a SettingsStore of its own.
 */
#include "vpn_config.h"

#include "json_decoding.h"
#include "json_writer.h"
#include "settings_store.h"
#include "vpn_logging.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUrl>

#include <algorithm>

namespace kelvra {

// Ties each JSON key to its member. The strings are part of the stored format, so renaming one
// changes what is written and which key is looked for in profiles already stored.
template <>
struct JsonFields<VPNConfig>
{
    static constexpr std::tuple fields{
        JsonField{"server", &VPNConfig::server},
        JsonField{"remoteID", &VPNConfig::remoteID},
        JsonField{"username", &VPNConfig::username},
    };
};

namespace {

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::VPNConfig)
};

bool hasContent(const QString& text);

// C0 and C1 controls (NUL, tab, line breaks…) and the line and paragraph separators.
bool hasControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
               c.category() == QChar::Separator_Paragraph;
    });
}

bool hasSpace(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

bool isPadded(const QString& text)
{
    // The emptiness test comes first because front() and back() need at least one character.
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

// A DNS name (internationalised ones in their ASCII form): labels of letters, digits and
// hyphens, none longer than 63 or starting or ending with a hyphen, 253 in all; one final dot
// may close it.
bool isHostName(const QString& text)
{
    // Converted first, so that the length limits apply to the ASCII form: "bücher.example" is
    // measured as "xn--bcher-kva.example". A name that cannot be converted comes back empty and is
    // refused below.
    QByteArray ace = QUrl::toAce(text);
    // Only one dot goes, before the length is measured, so it does not count towards the 253. A
    // second one would leave an empty label, which is refused.
    if (ace.endsWith('.'))
        ace.chop(1);
    if (ace.isEmpty() || ace.size() > 253)
        return false;
    for (const QByteArray& label : ace.split('.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-'))
            return false;
        const bool allowed = std::all_of(label.begin(), label.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-';
        });
        if (!allowed)
            return false;
    }
    return true;
}

// An IPv4 or IPv6 address as the plugin takes it: without brackets or a port.
bool isAddress(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text);
}

QString serverProblem(const QString& server)
{
    // A blank field is not reported as a problem here; isComplete() is what tells that the server
    // is missing.
    if (!hasContent(server))
        return {};
    // Must come before the space test: isSpace() also matches tabs and line breaks, which would
    // then be reported as spaces.
    if (hasControl(server))
        return Texts::tr("The server address must not contain control characters or line breaks.");
    if (hasSpace(server))
        return Texts::tr("The server address must not contain spaces.");
    if (server.contains(u"://") || server.contains(u'/') || server.contains(u'@'))
        return Texts::tr(
            "Enter only the server's host name or IP address, without http:// or a path.");
    // Either form will do. An IPv6 address needs the first test, since its colons are refused in a
    // host name; "host:500" fails both.
    if (!isAddress(server) && !isHostName(server))
        return Texts::tr("The server address is not a valid host name or IP address.");
    return {};
}

// The remote ID and the user name: free text on one line.
QString identityProblem(const QString& text, const char* control, const char* padded,
                        const char* tooLong)
{
    // Tested before the padding, because a line break at the end also counts as a space there and
    // would get the less fitting text.
    if (hasControl(text))
        return Texts::tr(control);
    if (isPadded(text))
        return Texts::tr(padded);
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two. 255 units pass, 256 do not.
    if (text.size() > VPNConfig::maxIdentityLength)
        return Texts::tr(tooLong).arg(VPNConfig::maxIdentityLength);
    return {};
}

// Unicode space separators and the tab; line breaks are not blanks here.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool hasContent(const QString& text)
{
    for (QChar c : text) {
        if (!isBlank(c))
            return true;
    }
    return false;
}

} // namespace

VPNConfig VPNConfig::load()
{
    const std::optional<QByteArray> stored = SettingsStore().data(QString::fromLatin1(settingsKey));
    if (!stored)
        return {};
    JsonResult<VPNConfig> read = fromJson(*stored);
    if (read)
        return std::move(read).value();
    qCWarning(lcVpn, "The stored profile cannot be read (%s); it counts as empty.",
              qUtf8Printable(read.error().message));
    return {};
}

// Stores incomplete or invalid profiles too; neither isComplete() nor problems() is consulted.
std::optional<QString> VPNConfig::save() const
{
    return SettingsStore().setData(QString::fromLatin1(settingsKey), toJson());
}

bool VPNConfig::loadDisconnectOnSleep()
{
    return loadSwitch(disconnectOnSleepKey);
}

std::optional<QString> VPNConfig::saveDisconnectOnSleep(bool on)
{
    return saveSwitch(disconnectOnSleepKey, on);
}

bool VPNConfig::loadSwitch(const char* key)
{
    const std::optional<QString> stored = SettingsStore().text(QString::fromLatin1(key));
    // The match is exact: "True" or "1" is logged and counts as off. A missing value is off
    // without a warning.
    if (stored && *stored != u"true" && *stored != u"false")
        qCWarning(lcVpn, "The stored setting %s cannot be read; it counts as off.", key);
    // An empty optional never equals a value, so this needs no separate test for a missing
    // setting.
    return stored == u"true";
}

std::optional<QString> VPNConfig::saveSwitch(const char* key, bool on)
{
    return SettingsStore().setText(QString::fromLatin1(key),
                                   on ? QStringLiteral("true") : QStringLiteral("false"));
}

// Says nothing about validity: the server "a b" with a user name is complete, yet problems()
// objects to it. The remote ID may be empty and is not asked for.
bool VPNConfig::isComplete() const
{
    return hasContent(server) && hasContent(username);
}

VPNConfig::Problems VPNConfig::problems() const
{
    // The order must follow the members of Problems: all three are QString, so a swap would
    // compile and put a message beside the wrong field. The texts are only marked here and
    // translated in identityProblem(), so their context must stay the one that Texts declares.
    return {
        serverProblem(server),
        identityProblem(
            remoteID,
            QT_TRANSLATE_NOOP("kelvra::VPNConfig",
                              "The remote ID must not contain control characters or line breaks."),
            QT_TRANSLATE_NOOP("kelvra::VPNConfig",
                              "The remote ID must not begin or end with a space."),
            QT_TRANSLATE_NOOP("kelvra::VPNConfig",
                              "The remote ID is too long: at most %1 characters.")),
        identityProblem(
            username,
            QT_TRANSLATE_NOOP("kelvra::VPNConfig",
                              "The user name must not contain control characters or line breaks."),
            QT_TRANSLATE_NOOP("kelvra::VPNConfig",
                              "The user name must not begin or end with a space."),
            QT_TRANSLATE_NOOP("kelvra::VPNConfig",
                              "The user name is too long: at most %1 characters.")),
    };
}

QByteArray VPNConfig::toJson() const
{
    return JsonWriter().value(*this).bytes();
}

JsonResult<VPNConfig> VPNConfig::fromJson(QByteArrayView document)
{
    return JsonReader::read<VPNConfig>(document, JsonReader::Keys::AsWritten);
}

} // namespace kelvra
