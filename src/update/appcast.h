#pragma once

#include "json_reader.h"

#include <QByteArrayView>

#include <optional>
#include <string>

namespace kelvra {

// The update feed document as published: {"version", "notes", "download_url", "app_store_url"},
// keys in snake case. Texts are UTF-8.
struct Appcast
{
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> downloadUrl;
    std::optional<std::string> appStoreUrl;

    static JsonResult<Appcast> fromJson(QByteArrayView document);
};

} // namespace kelvra
