#!/usr/bin/python3
"""A DNS responder for the VPN test stack: answers every A query with one fixed address, or for
a name given as NAME=ADDRESS with that address, and writes one line per query to its log, so that
a test can count the queries that reached it.

    dns_responder.py ADDRESS ANSWER LOG [NAME=ADDRESS]...

Listens on ADDRESS, UDP port 53. A log line is `TIME SOURCE NAME TYPE`; the name is the
query's, cut to 253 characters and with anything outside [A-Za-z0-9.-] replaced by `?`.
Anything that is not a well-formed query gets no answer and a line with the name `-`.
"""

import socket
import struct
import sys
import time

MAX_QUERY = 512
TYPE_A = 1


def question(packet):
    """The query's name, type and the offset after its question, or None."""
    if len(packet) < 12:
        return None
    flags, qdcount = struct.unpack("!2xHH", packet[:6])
    if flags & 0x8000 or qdcount != 1:
        return None
    labels, at = [], 12
    while True:
        if at >= len(packet):
            return None
        length = packet[at]
        at += 1
        if length == 0:
            break
        if length > 63 or at + length > len(packet):
            return None
        labels.append(packet[at:at + length])
        at += length
    if at + 4 > len(packet):
        return None
    qtype, qclass = struct.unpack("!HH", packet[at:at + 4])
    name = b".".join(labels).decode("ascii", "replace")
    name = "".join(c if c.isascii() and (c.isalnum() or c in ".-") else "?" for c in name)[:253]
    return name or ".", qtype, qclass, at + 4


def answer(packet, end, qtype, address):
    ident = packet[:2]
    rd = packet[2] & 0x01
    records = qtype == TYPE_A
    header = ident + bytes([0x84 | rd, 0x00]) + struct.pack("!HHHH", 1, 1 if records else 0, 0, 0)
    reply = header + packet[12:end]
    if records:
        reply += struct.pack("!HHHIH", 0xC00C, TYPE_A, 1, 60, 4) + socket.inet_aton(address)
    return reply


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    address, reply_address, log_path = sys.argv[1:4]
    names = {}
    for entry in sys.argv[4:]:
        name, _, fixed = entry.partition("=")
        names[name.lower().rstrip(".")] = fixed
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((address, 53))
    with open(log_path, "a", buffering=1) as log:
        while True:
            packet, source = sock.recvfrom(MAX_QUERY)
            parsed = question(packet)
            stamp = "%.3f" % time.time()
            if parsed is None:
                log.write("%s %s - -\n" % (stamp, source[0]))
                continue
            name, qtype, _, end = parsed
            log.write("%s %s %s %d\n" % (stamp, source[0], name, qtype))
            fixed = names.get(name.lower().rstrip("."), reply_address)
            sock.sendto(answer(packet, end, qtype, fixed), source)


if __name__ == "__main__":
    main()
