/*
 * Builds an IKE_SA_INIT request byte by byte and reads the answer to it, with no socket and no
 * state of its own. initRequest appends the header and then the SA, KE and nonce payloads, leaving
 * zeros for lengths that are known only later and patching them once the part is complete.
 * parseReply goes the other way: it checks the header against the request's SPI, then follows the
 * chain in which each payload names the type of the next. Numbers are big-endian on the wire,
 * which the append and read helpers take care of.
 */
#include "ike_message.h"

#include <QRandomGenerator>

#include <array>

namespace kelvra::IkeMessage {

namespace {

// Payload types, exchange type and flags of RFC 7296.
constexpr quint8 payloadNone = 0;
constexpr quint8 payloadSa = 33;
constexpr quint8 payloadKe = 34;
constexpr quint8 payloadNonce = 40;
constexpr quint8 payloadNotify = 41;
constexpr quint8 version2 = 0x20;
constexpr quint8 exchangeSaInit = 34;
constexpr quint8 flagInitiator = 0x08;
constexpr quint8 flagResponse = 0x20;

constexpr quint16 dhGroup14 = 14;
// Group 14 works with a 2048-bit prime, so its public value fills 2048 / 8 = 256 bytes.
constexpr qsizetype dhGroup14Bytes = 256;
constexpr qsizetype nonceBytes = 32;
// A reply never needs more payloads than this; a longer chain is not a reply of a responder.
constexpr int maxPayloads = 32;

void append8(QByteArray& out, quint8 value)
{
    out.append(char(value));
}

void append16(QByteArray& out, quint16 value)
{
    append8(out, quint8(value >> 8));
    append8(out, quint8(value));
}

void append32(QByteArray& out, quint32 value)
{
    append16(out, quint16(value >> 16));
    append16(out, quint16(value));
}

// Overwrites two bytes that out already holds, so at + 1 must be below its size. Used for length
// fields that were first appended as zero.
void put16(QByteArray& out, qsizetype at, quint16 value)
{
    out[at] = char(value >> 8);
    out[at + 1] = char(value);
}

QByteArray randomBytes(qsizetype size)
{
    // The bytes may start uninitialized because generate() writes each of them, narrowing one
    // generated value into each.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

// One transform substructure; more: another follows in the proposal.
void appendTransform(QByteArray& out, bool more, quint8 type, quint16 id,
                     std::optional<quint16> keyLength = std::nullopt)
{
    // 3 announces another transform, 0 ends the list. The length two bytes on counts this whole
    // substructure: 8 bytes, or 12 with the four-byte key length attribute.
    append8(out, more ? 3 : 0);
    append8(out, 0);
    append16(out, keyLength ? 12 : 8);
    append8(out, type);
    append8(out, 0);
    append16(out, id);
    if (keyLength) {
        append16(out, 0x8000 | 14); // Key Length, in the short attribute format
        append16(out, *keyLength);
    }
}

quint8 byteAt(QByteArrayView data, qsizetype at)
{
    // Goes through quint8 because char may be signed: 0xff would widen to -1 and spoil the shifts
    // in read16. The position is not checked here, so callers compare sizes first.
    return quint8(data[at]);
}

quint16 read16(QByteArrayView data, qsizetype at)
{
    return quint16(byteAt(data, at) << 8 | byteAt(data, at + 1));
}

quint32 read32(QByteArrayView data, qsizetype at)
{
    // Widened before the shift: a quint16 would be promoted to int, and a high half of 0x8000 or
    // more would not fit in it.
    return quint32(read16(data, at)) << 16 | read16(data, at + 2);
}

quint64 read64(QByteArrayView data, qsizetype at)
{
    return quint64(read32(data, at)) << 32 | read32(data, at + 4);
}

} // namespace

QByteArray initRequest(quint64 spi, bool forNatTraversal)
{
    QByteArray out;
    if (forNatTraversal)
        out.append(nonEspMarkerSize, '\0');
    // The IKE length field does not count the marker, so the message is measured from here.
    const qsizetype start = out.size();

    append32(out, quint32(spi >> 32));
    append32(out, quint32(spi));
    append32(out, 0); // responder SPI: none yet
    append32(out, 0);
    append8(out, payloadSa);
    append8(out, version2);
    append8(out, exchangeSaInit);
    append8(out, flagInitiator);
    append32(out, 0); // message ID
    const qsizetype lengthAt = out.size();
    append32(out, 0);

    // SA: one proposal of four transforms.
    const qsizetype sa = out.size();
    // A payload's first byte names the payload after it, not itself: the header says SA, the SA
    // says KE, the KE says nonce and the nonce says none. Adding or moving a payload means
    // changing the one before it too.
    append8(out, payloadKe);
    append8(out, 0);
    append16(out, 0);
    const qsizetype proposal = out.size();
    append8(out, 0); // the last proposal
    append8(out, 0);
    append16(out, 0);
    append8(out, 1);                        // proposal number
    append8(out, 1);                        // protocol: IKE
    append8(out, 0);                        // no SPI in IKE_SA_INIT
    append8(out, 4);                        // transforms
    appendTransform(out, true, 1, 12, 128); // ENCR_AES_CBC, 128-bit keys
    appendTransform(out, true, 2, 5);       // PRF_HMAC_SHA2_256
    appendTransform(out, true, 3, 12);      // AUTH_HMAC_SHA2_256_128
    appendTransform(out, false, 4, dhGroup14);
    // The inner length is patched first, then the outer one. The transforms take 12 + 8 + 8 + 8 =
    // 36 bytes, the proposal 8 + 36 = 44 and the SA payload 4 + 44 = 48.
    put16(out, proposal + 2, quint16(out.size() - proposal));
    put16(out, sa + 2, quint16(out.size() - sa));

    // KE: random bytes below the group's prime, whose top bits are all set.
    const qsizetype ke = out.size();
    append8(out, payloadNonce);
    append8(out, 0);
    append16(out, 0);
    append16(out, dhGroup14);
    append16(out, 0);
    QByteArray key = randomBytes(dhGroup14Bytes);
    key[0] = char(quint8(key[0]) & 0x7f);
    out.append(key);
    put16(out, ke + 2, quint16(out.size() - ke));

    append8(out, payloadNone);
    append8(out, 0);
    append16(out, quint16(4 + nonceBytes));
    out.append(randomBytes(nonceBytes));

    // 28 header + 48 SA + 264 KE + 36 nonce = 376 bytes, written as 00 00 01 78. With the marker
    // in front the datagram has 380 bytes, but the field still says 376.
    const quint32 length = quint32(out.size() - start);
    for (int i = 0; i < 4; ++i)
        out[lengthAt + i] = char(length >> (24 - 8 * i));
    return out;
}

std::optional<Reply> parseReply(QByteArrayView datagram, quint64 spi, bool fromNatTraversal)
{
    if (fromNatTraversal) {
        // On port 4500 a first word other than zero belongs to an ESP packet, not to IKE.
        if (datagram.size() < nonEspMarkerSize || read32(datagram, 0) != 0)
            return std::nullopt;
        datagram = datagram.sliced(nonEspMarkerSize);
    }
    if (datagram.size() < headerSize)
        return std::nullopt;
    const quint8 version = byteAt(datagram, 17);
    const quint8 exchange = byteAt(datagram, 18);
    const quint8 flags = byteAt(datagram, 19);
    const quint32 length = read32(datagram, 24);
    // Only the major version counts, so 0x20 and 0x21 both pass. The flags must say response and
    // not initiator, which also drops our own request if it is echoed back. The length may be
    // smaller than the datagram but not larger.
    if (read64(datagram, 0) != spi || (version >> 4) != 2 || exchange != exchangeSaInit ||
        !(flags & flagResponse) || (flags & flagInitiator) || read32(datagram, 20) != 0 ||
        length < quint32(headerSize) || length > quint32(datagram.size()))
        return std::nullopt;
    // Bytes after the stated length are cut off here, so the walk below cannot take them for
    // payloads.
    const QByteArrayView message = datagram.first(qsizetype(length));

    Reply reply;
    reply.responderSpi = read64(message, 8);
    quint8 next = byteAt(message, 16);
    qsizetype at = headerSize;
    for (int count = 0; next != payloadNone; ++count) {
        if (count == maxPayloads || message.size() - at < 4)
            return std::nullopt;
        // A length of at least 4 makes the walk move forward, and one within the rest keeps at
        // from passing the end. If a payload names a successor where the message ends, the size
        // test above rejects the reply.
        const quint16 payloadLength = read16(message, at + 2);
        if (payloadLength < 4 || payloadLength > message.size() - at)
            return std::nullopt;
        if (next == payloadKe)
            reply.hasKeyExchange = true;
        if (next == payloadNotify) {
            // Protocol ID, SPI size, notify type, then the SPI and the data.
            if (payloadLength < 8 || 8 + byteAt(message, at + 5) > payloadLength)
                return std::nullopt;
            // Later notify payloads are still checked for their size, but the first one's type
            // stays.
            if (!reply.notifyType)
                reply.notifyType = read16(message, at + 6);
        }
        // Read before at moves on, because the next type stands in the current payload's header.
        next = byteAt(message, at);
        at += payloadLength;
    }
    return reply;
}

QString notifyName(quint16 type)
{
    struct Named
    {
        quint16 type;
        const char* name;
    };
    static constexpr std::array names{
        Named{1, "UNSUPPORTED_CRITICAL_PAYLOAD"},
        Named{4, "INVALID_IKE_SPI"},
        Named{5, "INVALID_MAJOR_VERSION"},
        Named{7, "INVALID_SYNTAX"},
        Named{14, "NO_PROPOSAL_CHOSEN"},
        Named{17, "INVALID_KE_PAYLOAD"},
        Named{24, "AUTHENTICATION_FAILED"},
        Named{43, "TEMPORARY_FAILURE"},
        Named{16388, "NAT_DETECTION_SOURCE_IP"},
        Named{16389, "NAT_DETECTION_DESTINATION_IP"},
        Named{16390, "COOKIE"},
    };
    for (const Named& named : names) {
        if (named.type == type)
            return QStringLiteral("%1 (%2)").arg(QLatin1String(named.name)).arg(type);
    }
    return QString::number(type);
}

} // namespace kelvra::IkeMessage
