/*
 * Sends a small DNS query over a connected UDP socket on each tick of one timer, while a second,
 * single-shot timer limits the wait for the answer. An accepted answer stops the second timer and
 * clears the count of misses. When that timer runs out instead, a miss is added, and enough of
 * them in a row stop the probing and emit dead(). The running second timer doubles as the mark
 * that a query is in flight, so sending and reading both check it first.
 */
#include "liveness_probe.h"

#include "nm_logging.h"

#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvra {

namespace {

constexpr quint16 dnsPort = 53;

// A standard query for the root's NS records: every DNS server answers it, even with a
// refusal, and it names nothing of ours.
std::array<unsigned char, 17> queryFor(quint16 id)
{
    // The ID goes out high byte first, the order in which readable() puts it together again:
    // 0x1234 is sent as 0x12, 0x34.
    return {static_cast<unsigned char>(id >> 8),
            static_cast<unsigned char>(id & 0xff),
            0x01,
            0x00, // recursion desired
            0x00,
            0x01, // one question
            0x00,
            0x00,
            0x00,
            0x00,
            0x00,
            0x00,
            0x00, // the root
            0x00,
            0x02, // NS
            0x00,
            0x01}; // IN
}

} // namespace

LivenessProbe::LivenessProbe(const QHostAddress& target, Timing timing, QObject* parent)
    : QObject(parent)
    , m_target(target)
    , m_timing(timing)
{
    m_interval.setInterval(m_timing.interval);
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(m_timing.timeout);
    QObject::connect(&m_interval, &QTimer::timeout, this, &LivenessProbe::send);
    QObject::connect(&m_timeout, &QTimer::timeout, this, &LivenessProbe::missed);

    bool ipv4 = false;
    const quint32 address = target.toIPv4Address(&ipv4);
    // A target without an IPv4 form leaves the socket at -1; each send() then ends as a miss.
    m_socket = ipv4 ? ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(dnsPort);
    peer.sin_addr.s_addr = htonl(address);
    // Connecting a UDP socket sends nothing. It fixes the peer, so the kernel drops datagrams from
    // other addresses and reports ICMP errors through errno.
    if (m_socket >= 0 &&
        ::connect(m_socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        qCWarning(lcVpnNm, "The liveness probe cannot address %s: %s (errno %d).",
                  qUtf8Printable(target.toString()), std::strerror(errno), errno);
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_socket >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this,
                         &LivenessProbe::readable);
    }
    qCInfo(lcVpnNm,
           "Watching the tunnel: a query to %s every %lld ms, %d unanswered in a row "
           "within %lld ms each mean the server is gone.",
           qUtf8Printable(target.toString()), static_cast<long long>(m_timing.interval.count()),
           m_timing.misses, static_cast<long long>(m_timing.timeout.count()));
    m_interval.start();
    send();
}

LivenessProbe::~LivenessProbe()
{
    // The notifier goes before its descriptor is closed, as it must not watch a number the system
    // can hand out again.
    m_notifier.reset();
    if (m_socket >= 0)
        ::close(m_socket);
}

void LivenessProbe::probeNow()
{
    if (m_dead)
        return;
    qCInfo(lcVpnNm, "Asking at once whether the tunnel still answers.");
    // Restarting puts the next regular query a full interval after this one.
    m_interval.start();
    send();
}

void LivenessProbe::send()
{
    // One query in flight: a late answer to the one before still counts for it.
    if (m_dead || m_timeout.isActive())
        return;
    m_queryId = static_cast<quint16>(QRandomGenerator::global()->generate());
    const auto query = queryFor(m_queryId);
    if (m_socket < 0 || ::send(m_socket, query.data(), query.size(), MSG_NOSIGNAL) < 0) {
        const int error = m_socket < 0 ? EBADF : errno;
        qCInfo(lcVpnNm, "The liveness query could not be sent: %s (errno %d).",
               std::strerror(error), error);
    }
    // Runs after a failed send too, so the failure becomes a miss through missed().
    m_timeout.start();
}

void LivenessProbe::readable()
{
    std::array<unsigned char, 512> reply{};
    const ssize_t got = ::recv(m_socket, reply.data(), reply.size(), 0);
    // The port-unreachable of a host behind the server comes as ECONNREFUSED.
    const bool refused = got < 0 && errno == ECONNREFUSED;
    const bool ours = got >= 2 && ((reply[0] << 8) | reply[1]) == m_queryId;
    if (!refused && !ours)
        return;
    // The miss for this query is already counted; an answer this late does not take it back.
    if (!m_timeout.isActive())
        return;
    m_timeout.stop();
    if (m_misses > 0)
        qCInfo(lcVpnNm, "The tunnel answers again after %d unanswered queries.", m_misses);
    m_misses = 0;
}

void LivenessProbe::missed()
{
    ++m_misses;
    qCInfo(lcVpnNm, "The liveness query to %s went unanswered (%d of %d).",
           qUtf8Printable(m_target.toString()), m_misses, m_timing.misses);
    if (m_misses < m_timing.misses)
        return;
    // Set before dead() is emitted, so a slot that calls probeNow() sends nothing more. With the
    // medium timing and no answer from the start, queries go out at 0 s and 5 s, the misses fall
    // at 2 s and 7 s, and dead() comes at about 7 s.
    m_dead = true;
    m_interval.stop();
    qCWarning(lcVpnNm, "The server no longer answers through the tunnel.");
    Q_EMIT dead();
}

} // namespace kelvra
