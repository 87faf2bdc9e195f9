#pragma once

#include "json_fields.h"

#include <QMetaType>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>
#include <QUrl>

#include <optional>

namespace kelvra {

// Whether the system may be asked to open a link: http or https with a host and no user name
// or password. A file:, smb: or javascript: link, one for another program's scheme, or one like
// https://updates.example@other.example/ that dresses up its real host, is never opened.
inline bool isWebLink(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

// A newer version of the application that has been published.
struct AppUpdate
{
    Q_GADGET
    QML_VALUE_TYPE(appUpdate)
    QML_UNCREATABLE("Updates come from the view model.")
    Q_PROPERTY(QString version MEMBER version CONSTANT)
    Q_PROPERTY(QString notes MEMBER notes CONSTANT)
    Q_PROPERTY(QUrl link READ linkValue CONSTANT)
    Q_PROPERTY(bool hasLink READ hasLink CONSTANT)

public:
    QString version;
    QString notes;
    std::optional<QUrl> downloadURL;
    std::optional<QUrl> appStoreURL;

    // The page that fetches the update: the download link when there is one, otherwise the
    // store link, otherwise none.
    std::optional<QUrl> link() const { return downloadURL ? downloadURL : appStoreURL; }

    // The link for the screens: empty unless it is one the system may open.
    QUrl linkValue() const
    {
        const std::optional<QUrl> chosen = link();
        return chosen && isWebLink(*chosen) ? *chosen : QUrl();
    }
    bool hasLink() const { return !linkValue().isEmpty(); }
};

// As the diagnostics tool prints it.
template <>
struct JsonFields<AppUpdate>
{
    static constexpr std::tuple fields{
        JsonField{"version", &AppUpdate::version},
        JsonField{"notes", &AppUpdate::notes},
        JsonField{"downloadURL", &AppUpdate::downloadURL},
        JsonField{"appStoreURL", &AppUpdate::appStoreURL},
    };
};

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::AppUpdate)
