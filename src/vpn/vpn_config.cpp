#include "vpn_config.h"

#include "json_decoding.h"
#include "json_writer.h"
#include "settings_store.h"
#include "vpn_logging.h"

namespace kelvra {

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

std::optional<QString> VPNConfig::save() const
{
    return SettingsStore().setData(QString::fromLatin1(settingsKey), toJson());
}

bool VPNConfig::isComplete() const
{
    return hasContent(server) && hasContent(username);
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
