#include "link_opener.h"

#include "app_update.h"
#include "display_text.h"

#include <QDesktopServices>

namespace kelvra {

bool LinkOpener::open(const QUrl& link)
{
    const bool opened = isWebLink(link) && QDesktopServices::openUrl(link);
    // Encoded, as it goes to the browser: a host in punycode, and anything that could make the
    // address read differently (a direction override, look-alike letters) percent-encoded.
    const std::string address = link.toString(QUrl::FullyEncoded).toStdString();
    setFailure(opened ? QString()
                      : tr("The page could not be opened here. Open %1 in a web browser.")
                            .arg(QString::fromStdString(
                                DisplayText::clean(address, DisplayText::lineLimit))));
    return opened;
}

void LinkOpener::setFailure(const QString& failure)
{
    if (m_failure == failure)
        return;
    m_failure = failure;
    Q_EMIT failureChanged();
}

} // namespace kelvra
