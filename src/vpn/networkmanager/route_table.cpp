/*
 * Asks the kernel for its IPv4 and IPv6 routes over one netlink socket and keeps the destinations
 * of those in a single table. For each family a request goes out with its own sequence number,
 * then the replies are read until the kernel marks the end of the dump. Each route message is a
 * fixed header followed by a list of attributes, which is walked once for the table and once more
 * for the destination. A failed IPv4 dump makes the whole answer empty-handed, while a failed IPv6
 * dump does not.
 */
#include "route_table.h"

#include "nm_logging.h"

#include <QHostAddress>

#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvra::RouteTable {

namespace {

// A dump of the kernel's routes; ends within this time whatever the kernel does.
constexpr int replyTimeoutMs = 1000;
// The poll timeout starts anew with each wait, so this count is what stops a dump whose messages
// keep coming. Skipped messages count too.
constexpr int maxMessages = 100000;

// Owns the descriptor, so that each return after the socket was opened closes it. It must not be
// copied, as both copies would close the same number.
struct Socket
{
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool requestDump(int fd, unsigned char family, quint32 sequence)
{
    struct
    {
        nlmsghdr header;
        rtmsg message;
    } request{};
    // The length covers header and body without trailing padding: 16 + 12 = 28 bytes. send() must
    // report just as many for the request to count as sent.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.message.rtm_family = family;
    return ::send(fd, &request, request.header.nlmsg_len, 0) == ssize_t(request.header.nlmsg_len);
}

QString destinationOf(const rtmsg* route, int length)
{
    QHostAddress address(route->rtm_family == AF_INET ? QStringLiteral("0.0.0.0")
                                                      : QStringLiteral("::"));
    for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type != RTA_DST)
            continue;
        const auto* bytes = static_cast<const quint8*>(RTA_DATA(attribute));
        if (route->rtm_family == AF_INET && RTA_PAYLOAD(attribute) >= 4)
            address.setAddress(quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 |
                               quint32(bytes[2]) << 8 | bytes[3]);
        else if (route->rtm_family == AF_INET6 && RTA_PAYLOAD(attribute) >= 16)
            address.setAddress(bytes);
    }
    return QStringLiteral("%1/%2").arg(address.toString()).arg(route->rtm_dst_len);
}

unsigned tableOf(const rtmsg* route, int length)
{
    // The header's field has only one byte, so a table number above 255 arrives in the RTA_TABLE
    // attribute, which wins where present.
    unsigned table = route->rtm_table;
    for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_TABLE && RTA_PAYLOAD(attribute) >= sizeof(quint32))
            std::memcpy(&table, RTA_DATA(attribute), sizeof(quint32));
    }
    return table;
}

// Reads one dump's replies; false when it did not end properly.
bool readDump(int fd, quint32 sequence, unsigned table, QStringList& found)
{
    alignas(nlmsghdr) char buffer[32768];
    for (int messages = 0; messages < maxMessages;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, replyTimeoutMs) <= 0)
            return false;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        // NLMSG_NEXT subtracts the padded message length, which can take this below zero. It is
        // therefore compared as an int before the cast to unsigned.
        int left = int(got);
        // NLMSG_OK, spelt out: the macro compares the header's unsigned length with an int.
        const auto whole = [&left](const nlmsghdr* header) {
            return left >= int(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr) &&
                   header->nlmsg_len <= unsigned(left);
        };
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); whole(header);
             header = NLMSG_NEXT(header, left), ++messages) {
            if (header->nlmsg_seq != sequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR)
                return false;
            // A message shorter than its route header would make the subtraction below wrap
            // around.
            if (header->nlmsg_type != RTM_NEWROUTE ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                continue;
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
            const int length = int(header->nlmsg_len - NLMSG_LENGTH(sizeof(rtmsg)));
            if (tableOf(route, length) == table)
                found << destinationOf(route, length);
        }
    }
    return false;
}

} // namespace

std::optional<QStringList> destinations(unsigned table)
{
    Socket socket;
    socket.fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket.fd < 0) {
        qCWarning(lcVpnNm, "cannot open a routing socket: %s", std::strerror(errno));
        return std::nullopt;
    }
    QStringList found;
    quint32 sequence = 1;
    for (const unsigned char family : {AF_INET, AF_INET6}) {
        if (!requestDump(socket.fd, family, sequence) ||
            !readDump(socket.fd, sequence, table, found)) {
            // A kernel without IPv6 answers its dump with an error: the IPv4 routes stand.
            if (family == AF_INET) {
                qCWarning(lcVpnNm, "the kernel did not list its routes");
                return std::nullopt;
            }
        }
        ++sequence;
    }
    // An empty list means that the kernel answered and the table has no routes, which callers can
    // tell apart from nullopt.
    return found;
}

} // namespace kelvra::RouteTable
