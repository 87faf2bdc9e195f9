#!/usr/bin/python3
"""Counts the IPv4 packets that arrive for one address of the VPN test stack, apart by the way
they came: in the clear, or out of the tunnel (their source is one of the tunnel's virtual
addresses).

    packet_counter.py ADDRESS TUNNEL_NET STATE_FILE

Runs in the namespace that holds ADDRESS and sees every interface there. After each packet
STATE_FILE holds two lines, `clear N` and `tunnel N`.
"""

import ipaddress
import os
import socket
import sys

ETH_P_IP = 0x0800
PACKET_OUTGOING = 4


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    address = socket.inet_aton(sys.argv[1])
    tunnel = ipaddress.ip_network(sys.argv[2])
    state = sys.argv[3]
    counts = {"clear": 0, "tunnel": 0}

    def write():
        with open(state + ".new", "w") as out:
            out.write("clear %d\ntunnel %d\n" % (counts["clear"], counts["tunnel"]))
        os.replace(state + ".new", state)

    write()
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
    while True:
        packet, link = sock.recvfrom(65535)
        if link[2] == PACKET_OUTGOING or len(packet) < 20 or packet[16:20] != address:
            continue
        way = "tunnel" if ipaddress.ip_address(packet[12:16]) in tunnel else "clear"
        counts[way] += 1
        write()


if __name__ == "__main__":
    main()
