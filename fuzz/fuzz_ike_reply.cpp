// A datagram from the server the doctor probes, read as the reply to its IKE_SA_INIT request.
// The first input byte chooses how: bit 0, the datagram came from port 4500 (the non-ESP
// marker first); bit 1, our SPI is the one the datagram starts with, so that the reader gets
// past it (otherwise a fixed one); bit 2, the header's length is made the datagram's, so that
// the message ends right before the unreadable page. The rest is the datagram.

#include "ike_message.h"

#include "guarded_bytes.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

using kelvra::GuardedBytes;
namespace IkeMessage = kelvra::IkeMessage;

bool same(const std::optional<IkeMessage::Reply>& a, const std::optional<IkeMessage::Reply>& b)
{
    return a.has_value() == b.has_value() &&
           (!a || (a->responderSpi == b->responderSpi && a->notifyType == b->notifyType &&
                   a->hasKeyExchange == b->hasKeyExchange));
}

quint64 read64(QByteArrayView bytes, qsizetype at)
{
    quint64 value = 0;
    for (qsizetype i = 0; i < 8 && at + i < bytes.size(); ++i)
        value |= quint64(quint8(bytes[at + i])) << (56 - 8 * i);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool nat = data[0] & 1;
    const qsizetype start = nat ? IkeMessage::nonEspMarkerSize : 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if ((data[0] & 4) && bytes.size() >= start + IkeMessage::headerSize) {
        const quint32 length = quint32(bytes.size() - start);
        for (int i = 0; i < 4; ++i)
            bytes[start + 24 + i] = char(length >> (24 - 8 * i));
    }
    const QByteArrayView rest(bytes);
    const quint64 spi = (data[0] & 2) ? read64(rest, start) : quint64(0x0102030405060708);
    // Exactly the datagram's bytes: a read past them crashes.
    const GuardedBytes datagram(rest);
    const auto reply = IkeMessage::parseReply(datagram.view(), spi, nat);
    if (!reply)
        return 0;

    // The same message without the marker reads the same on port 500.
    const QByteArrayView message = rest.sliced(start);
    if (nat && !same(reply, IkeMessage::parseReply(GuardedBytes(message).view(), spi, false)))
        __builtin_trap();
    // The responder's SPI is the one the message carries.
    if (reply->responderSpi != read64(message, 8))
        __builtin_trap();
    // Bytes after the length the header states are no part of the message.
    const GuardedBytes longer(bytes + QByteArray(7, '\xff'));
    if (!same(reply, IkeMessage::parseReply(longer.view(), spi, nat)))
        __builtin_trap();
    if (reply->notifyType && IkeMessage::notifyName(*reply->notifyType).isEmpty())
        __builtin_trap();
    return 0;
}
