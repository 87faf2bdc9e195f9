#!/bin/bash
# The tunnel test stack itself, run inside tools/with-vpn-stack (with or without --full-tunnel):
# what the tunnel tests build on. Prints one line per check; exits 1 when any failed.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
control=$KELVRA_VPN_STACK_CONTROL
stack=$KELVRA_VPN_STACK_DIR
failed=0

check() { # description command...
    local what=$1
    shift
    if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; failed=1; fi
}

wait_for() { # seconds command...
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The address a DNS server answers for an A query, or nothing within a second.
resolve() { # server
    /usr/bin/python3 - "$1" <<'PY'
import socket, sys
query = b"\x4b\x56\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x04test\x06kelvra\x00\x00\x01\x00\x01"
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.settimeout(1)
try:
    sock.sendto(query, (sys.argv[1], 53))
    reply = sock.recv(512)
except OSError:
    sys.exit(1)
print(socket.inet_ntoa(reply[-4:]) if reply[:2] == query[:2] and reply[7] == 1 else "")
PY
}

plugin_pids() {
    local pid
    for pid in $(ip netns pids "$(cat "$stack/client.netns")"); do
        [ "$(readlink "/proc/$pid/exe")" = /usr/lib/ipsec/charon-nm ] && echo "$pid"
    done
}

fails() { ! "$@"; }

count() { # verb which
    "$control" "$1" "$2"
}

# The counter writes its file a moment after each packet: the counts are waited for.
outside_counts_are() { # "clear tunnel"
    test "$(count outside-count clear) $(count outside-count tunnel)" = "$1"
}

vpn_active() {
    nmcli -t -f UUID connection show --active | grep -x "$uuid" >/dev/null
}

# Connected, also "connected (externally)", as a restarted NetworkManager finds the link.
wired_connected() {
    nmcli -t -f DEVICE,STATE device | grep "^$KELVRA_VPN_CLIENT_IF:connected" >/dev/null
}

nm_running() {
    nmcli -t general >/dev/null 2>&1
}

# ---- before the tunnel: the local resolver answers in the clear, the one inside is out of reach
check "NetworkManager holds a delay lock on sleep from the logind stand-in" \
    wait_for 5 sh -c "'$control' inhibitors | grep -q '^sleep NetworkManager delay [0-9]*$'"
check "the local resolver answers in the clear" test "$(resolve "$KELVRA_VPN_LOCAL_DNS")" = "$KELVRA_VPN_OUTSIDE"
check "the DNS server inside the tunnel is out of reach without it" fails resolve "$KELVRA_VPN_INSIDE_DNS"
check "the queries are counted where they arrived" \
    test "$("$control" dns-count)" = "$(printf 'inside 0\nlocal 1')"
ping -c 2 -i 0.2 -W 1 "$KELVRA_VPN_OUTSIDE" >/dev/null
check "the host outside the tunnel counts packets in the clear" \
    wait_for 3 outside_counts_are "2 0"

# ---- the tunnel: its DNS server is pushed and answers through it
uuid=$(/usr/bin/python3 "$source_dir/tools/measure/nm_connect.py" add)
nmcli --wait 30 connection up "$uuid" ifname "$KELVRA_VPN_CLIENT_IF" >/dev/null
check "the tunnel comes up" vpn_active
check "the server pushes its DNS server" \
    test "$(nmcli -g IP4.DNS connection show "$uuid")" = "$KELVRA_VPN_INSIDE_DNS"
check "the DNS server inside answers through the tunnel" \
    test "$(resolve "$KELVRA_VPN_INSIDE_DNS")" = "$KELVRA_VPN_INSIDE"
check "its query came from the tunnel's virtual address" \
    grep -qE '^[0-9.]+ 203\.0\.113\.(1[6-9]|2[0-9]|3[01]) test\.kelvra 1$' "$stack/log/dns-inside.log"

# ---- split or full tunnel: the plugin's routes, and the way to the host outside
ping -c 2 -i 0.2 -W 1 "$KELVRA_VPN_OUTSIDE" >/dev/null
if [ "$KELVRA_VPN_FULL_TUNNEL" = 1 ]; then
    check "a full tunnel routes everything into the tunnel by table 220" \
        sh -c "ip route show table 220 | grep -q '^default dev ' && ip rule | grep -q 'lookup 220'"
    check "the host outside is reached through the tunnel" \
        wait_for 3 outside_counts_are "2 2"
else
    check "a split tunnel routes only the inside network" \
        sh -c "! ip route show table 220 | grep -q '^default' && ip route show table 220 | grep -q '^198.51.100.0/24 '"
    check "the host outside is reached in the clear" \
        wait_for 3 outside_counts_are "4 0"
fi

# ---- sleep: NetworkManager lets go of its lock, and takes a new one after the wake
check "sleep waits for NetworkManager's lock and no longer" \
    sh -c "'$control' sleep 3 | grep -qE '^released 0\.[0-9]+$'"
check "the lock was released" grep -q ' released sleep NetworkManager delay ' "$stack/log/logind.log"
"$control" resume
check "after the wake NetworkManager takes a new lock" \
    wait_for 5 sh -c "'$control' inhibitors | grep -q '^sleep NetworkManager delay'"
check "sleep --link-down takes the link down, resume brings it back" \
    sh -c "'$control' sleep --link-down 3 >/dev/null && ! ip link show '$KELVRA_VPN_CLIENT_IF' | grep -q ',UP' &&
           '$control' resume && ip link show '$KELVRA_VPN_CLIENT_IF' | grep -q ',UP'"
wait_for 15 wired_connected

# ---- the plugin outlives NetworkManager killed, not NetworkManager stopped
nmcli --wait 30 connection up "$uuid" ifname "$KELVRA_VPN_CLIENT_IF" >/dev/null 2>&1
before=$(plugin_pids)
"$control" kill-nm
check "kill-nm leaves the plugin running" test -n "$before" -a "$(plugin_pids)" = "$before"
"$control" start-nm
"$control" stop-nm
check "stop-nm stops the plugin too, also the one left by kill-nm" test -z "$(plugin_pids)"
check "stop-nm stops NetworkManager" fails nm_running
"$control" start-nm
check "start-nm brings the link up again" wait_for 15 wired_connected

# ---- the link under the tunnel
uuid=$(/usr/bin/python3 "$source_dir/tools/measure/nm_connect.py" add)
nmcli --wait 30 connection up "$uuid" ifname "$KELVRA_VPN_CLIENT_IF" >/dev/null
"$control" link-down
check "link-down: the tunnel goes with the link" wait_for 20 fails vpn_active
"$control" link-up
check "link-up: the link comes back" wait_for 20 wired_connected

exit $failed
