/*
 * Finds out whether an IKE responder answers at an address by sending it requests over a connected
 * UDP socket. probe is a coroutine: it sends, then alternates between emptying the socket without
 * blocking and sleeping for a short slice, so the thread stays free. outcome.kind steers the
 * loops: it starts as silent, and as soon as a reply or an error changes it, both loops end. The
 * socket lives in the coroutine's frame and is closed with it.
 */
#include "ike_probe.h"

#include "doctor_logging.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <QCoroTimer>

#include <cerrno>
#include <cstring>
#include <variant>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvra::IkeProbe {

namespace {

constexpr std::chrono::milliseconds slice{25};
// UDP's length field has 16 bits, so no datagram is longer than this and receive() cuts none off.
constexpr qsizetype maxDatagramBytes = 65535;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A connected, non-blocking UDP socket of its own. (QUdpSocket reads the host's "port
// unreachable" off the socket in its read notification and drops it, so that a closed port
// looked like silence.) Every call returns at once: the thread never waits on it.
class Socket
{
public:
    Socket(const QHostAddress& server, quint16 port)
    {
        sockaddr_storage address{};
        socklen_t size = 0;
        if (server.protocol() == QAbstractSocket::IPv4Protocol) {
            auto* in = reinterpret_cast<sockaddr_in*>(&address);
            in->sin_family = AF_INET;
            in->sin_port = htons(port);
            // toIPv4Address() gives host byte order and needs htonl, while toIPv6Address() below
            // already gives network order and is copied as it is.
            in->sin_addr.s_addr = htonl(server.toIPv4Address());
            size = sizeof(sockaddr_in);
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(port);
            const Q_IPV6ADDR bytes = server.toIPv6Address();
            std::memcpy(in6->sin6_addr.s6_addr, bytes.c, sizeof(bytes.c));
            // A link-local address needs its interface. A scope such as "2" is used as the index
            // itself; "eth0" does not parse as a number and is looked up by name, which gives 0
            // when there is no such interface.
            if (const QString scope = server.scopeId(); !scope.isEmpty()) {
                bool number = false;
                in6->sin6_scope_id = scope.toUInt(&number);
                if (!number)
                    in6->sin6_scope_id = if_nametoindex(scope.toLocal8Bit().constData());
            }
            size = sizeof(sockaddr_in6);
        }
        m_fd = ::socket(address.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // connect() on a UDP socket sends nothing. It fixes the peer, so that datagrams from other
        // addresses are not delivered and ICMP errors come back from send() and recv().
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0)
            m_error = errno;
    }
    ~Socket()
    {
        // A socket whose connect() failed still has its descriptor and is closed here too.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // 0 when the socket is connected, else the errno value of why not.
    int error() const { return m_error; }
    // 0 when sent, else the errno value.
    int send(const QByteArray& datagram)
    {
        return ::send(m_fd, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL) < 0 ? errno
                                                                                             : 0;
    }
    // A waiting datagram, or the errno value (EAGAIN: nothing waits; ECONNREFUSED: the host said
    // that nothing listens on the port).
    std::variant<QByteArray, int> receive()
    {
        QByteArray datagram(maxDatagramBytes, Qt::Uninitialized);
        const ssize_t got = ::recv(m_fd, datagram.data(), size_t(datagram.size()), MSG_DONTWAIT);
        // 0 is not an error or an end here: it is an empty datagram, which parseReply then turns
        // down as too short.
        if (got < 0)
            return errno;
        datagram.truncate(got);
        return datagram;
    }

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace

QCoro::Task<Outcome> probe(QHostAddress server, quint16 port, int tries,
                           std::chrono::milliseconds perTry)
{
    const bool natTraversal = port == 4500;
    // IKE forbids an initiator SPI of zero, so a zero is drawn again. The one value serves all
    // tries, and a late answer to the first try still counts during the second.
    quint64 spi = 0;
    while (spi == 0)
        spi = QRandomGenerator::system()->generate64();
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;

    // A connected socket hears the host's "port unreachable".
    Socket socket(server, port);
    // Returns with tries and took still 0, since nothing was sent.
    if (const int error = socket.error()) {
        outcome.kind = Outcome::Kind::failed;
        outcome.error = errorText(error);
        qCWarning(lcDoctor, "IKE probe of %s port %u: cannot send (%s, %d)",
                  qPrintable(server.toString()), port, qPrintable(outcome.error), error);
        co_return outcome;
    }

    // Both branches move kind away from silent, which is what stops the loops below. A refusal is
    // an answer about the port, so it gets no warning and no error text.
    const auto refusedOrFailed = [&](int error) {
        if (error == ECONNREFUSED) {
            outcome.kind = Outcome::Kind::refused;
            return;
        }
        outcome.kind = Outcome::Kind::failed;
        outcome.error = errorText(error);
        qCWarning(lcDoctor, "IKE probe of %s port %u: %s (%d)", qPrintable(server.toString()), port,
                  qPrintable(outcome.error), error);
    };
    for (outcome.tries = 1; outcome.tries <= tries; ++outcome.tries) {
        // Each try builds a new request with a fresh nonce and key exchange under the same SPI.
        // send() can also report a port unreachable that an earlier datagram caused.
        if (const int error = socket.send(IkeMessage::initRequest(spi, natTraversal))) {
            refusedOrFailed(error);
            break;
        }
        // Time is counted in slices: 1000 ms per try makes 1000 / 25 = 40 rounds of reading and
        // sleeping.
        for (auto waited = std::chrono::milliseconds{0};
             waited < perTry && outcome.kind == Outcome::Kind::silent; waited += slice) {
            // Reads until nothing waits, so an unrelated datagram does not delay the reply queued
            // behind it by a slice.
            for (;;) {
                auto received = socket.receive();
                if (const int* error = std::get_if<int>(&received)) {
                    // These three only mean that there is nothing to read now; kind stays silent
                    // and the next round looks again.
                    if (*error != EAGAIN && *error != EWOULDBLOCK && *error != EINTR)
                        refusedOrFailed(*error);
                    break;
                }
                const QByteArray& datagram = std::get<QByteArray>(received);
                if (auto reply = IkeMessage::parseReply(datagram, spi, natTraversal)) {
                    outcome.kind = Outcome::Kind::answered;
                    outcome.reply = *reply;
                    break;
                }
                qCInfo(lcDoctor, "IKE probe of %s port %u: ignored a datagram of %lld bytes",
                       qPrintable(server.toString()), port, qint64(datagram.size()));
            }
            if (outcome.kind == Outcome::Kind::silent)
                co_await QCoro::sleepFor(slice);
        }
        if (outcome.kind != Outcome::Kind::silent)
            break;
        qCInfo(lcDoctor, "IKE probe of %s port %u: no answer to try %d",
               qPrintable(server.toString()), port, outcome.tries);
    }
    // When all tries go unanswered the loop leaves the counter one too high: with 3 tries it ends
    // at 4 and is brought back to 3. After a break it is already right.
    outcome.tries = std::min(outcome.tries, tries);
    outcome.took = std::chrono::milliseconds{clock.elapsed()};
    qCInfo(lcDoctor, "IKE probe of %s port %u: %s after %d tries, %lld ms",
           qPrintable(server.toString()), port,
           outcome.kind == Outcome::Kind::answered  ? "answered"
           : outcome.kind == Outcome::Kind::refused ? "refused"
           : outcome.kind == Outcome::Kind::failed  ? "not sent"
                                                    : "no answer",
           outcome.tries, qint64(outcome.took.count()));
    co_return outcome;
}

} // namespace kelvra::IkeProbe
