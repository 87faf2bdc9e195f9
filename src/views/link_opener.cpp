#include "link_opener.h"

#include "app_update.h"

#include <QDesktopServices>

namespace kelvra {

bool LinkOpener::open(const QUrl& link)
{
    const bool opened = isWebLink(link) && QDesktopServices::openUrl(link);
    setFailure(opened ? QString()
                      : tr("The page could not be opened here. Open %1 in a web browser.")
                            .arg(link.toDisplayString()));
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
