#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>

namespace kelvra {

// Watches whether the far side of a tunnel still answers, without privilege: a small DNS query
// over a connected UDP socket to an address inside the tunnel, at a fixed interval. A reply, or
// the ICMP port-unreachable that only a host behind the server sends, counts as an answer;
// nothing within the timeout counts as a miss, and so does a send the system refuses.
class LivenessProbe : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds interval;
        std::chrono::milliseconds timeout;
        int misses; // in a row that make the far side dead
    };
    // The profile's dead-peer-detection rate, medium: a query every 5 s, 2 s for each answer,
    // 2 unanswered in a row.
    static constexpr Timing medium{std::chrono::seconds(5), std::chrono::seconds(2), 2};

    // Sends the first query at once.
    LivenessProbe(const QHostAddress& target, Timing timing, QObject* parent = nullptr);
    ~LivenessProbe() override;

    // Sends the next query now, unless one is waiting for its answer; the interval starts
    // anew.
    void probeNow();

Q_SIGNALS:
    // As many queries in a row as the timing allows went unanswered. Emitted once.
    void dead();

private:
    void send();
    void readable();
    void missed();

    QHostAddress m_target;
    Timing m_timing;
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_interval;
    QTimer m_timeout;
    quint16 m_queryId = 0;
    int m_misses = 0;
    bool m_dead = false;
};

} // namespace kelvra
