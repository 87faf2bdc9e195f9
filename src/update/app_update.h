#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kelvra {

// A newer version of the application that has been published.
struct AppUpdate
{
    QString version;
    QString notes;
    std::optional<QUrl> downloadURL;
    std::optional<QUrl> appStoreURL;
};

} // namespace kelvra
