#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtMessageHandler>

#include <deque>

namespace kelvra {

// The newest lines of the process's own log, kept in memory for the doctor's report. Installed
// as Qt's message handler, it formats every message as "TIME LEVEL CATEGORY: TEXT", keeps the
// newest capacity lines and hands each message on to the handler that was installed before.
// Messages arrive from any thread.
class LogRing
{
public:
    static constexpr qsizetype defaultCapacity = 200;

    explicit LogRing(qsizetype capacity = defaultCapacity);
    ~LogRing();
    LogRing(const LogRing&) = delete;
    LogRing& operator=(const LogRing&) = delete;

    // Makes this ring the one that keeps the process's messages until it is destroyed; a ring
    // installed later takes over until it goes.
    void install();

    void append(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // Oldest first.
    QStringList lines() const;

    // The ring installed now, if any.
    static LogRing* installed();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    const qsizetype m_capacity;
    mutable QMutex m_mutex;
    std::deque<QString> m_lines;
    QtMessageHandler m_previous = nullptr;
    LogRing* m_previousRing = nullptr;
    bool m_installed = false;
};

} // namespace kelvra
