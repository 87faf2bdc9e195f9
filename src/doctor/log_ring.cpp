/*
 * Keeps recent log messages in memory by sitting in Qt's message handler chain. Qt calls one
 * static function, which finds the ring in charge through an atomic pointer, stores the formatted
 * line there and then calls the outside handler. Rings can nest: install() puts a new one in front
 * and the destructor brings back the one before. A mutex per ring guards its lines.
 */
#include "log_ring.h"

#include <QDateTime>
#include <QMutexLocker>

#include <atomic>

namespace kelvra {

namespace {

std::atomic<LogRing*> current{nullptr};

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        break;
    }
    return "fatal";
}

} // namespace

// At least 1: with 0, append() would pop from an empty deque.
LogRing::LogRing(qsizetype capacity)
    : m_capacity(std::max<qsizetype>(capacity, 1))
{}

LogRing::~LogRing()
{
    if (!m_installed)
        return;
    // Back to the ring or the handler that was there before.
    LogRing* self = this;
    // The exchange succeeds only while this ring is current. With a ring before it, handle() must
    // stay Qt's handler.
    if (current.compare_exchange_strong(self, m_previousRing) && !m_previousRing)
        qInstallMessageHandler(m_previous);
}

void LogRing::install()
{
    if (m_installed)
        return;
    m_installed = true;
    m_previousRing = current.exchange(this);
    if (m_previousRing)
        m_previous = m_previousRing->m_previous; // the handler outside every ring
    else
        m_previous = qInstallMessageHandler(&LogRing::handle);
}

LogRing* LogRing::installed()
{
    return current;
}

void LogRing::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogRing* ring = current;
    if (!ring)
        return;
    ring->append(type, context, message);
    // Qt hands out its default handler when none was installed before.
    if (ring->m_previous)
        ring->m_previous(type, context, message);
}

void LogRing::append(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* category = context.category ? context.category : "default";
    // One arg() call with all four texts, so a "%1" inside the message is not replaced.
    QString line = QStringLiteral("%1 %2 %3: %4")
                       .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                            QLatin1String(levelName(type)), QLatin1String(category), message);
    const QMutexLocker locker(&m_mutex);
    // Each call adds one line, so equality is enough: at capacity 200, the 201st message pushes
    // out the first.
    if (qsizetype(m_lines.size()) == m_capacity)
        m_lines.pop_front();
    m_lines.push_back(std::move(line));
}

QStringList LogRing::lines() const
{
    const QMutexLocker locker(&m_mutex);
    return QStringList(m_lines.begin(), m_lines.end());
}

} // namespace kelvra
