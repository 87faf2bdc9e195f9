#!/usr/bin/python3
"""The phases of the app's connects, from the timestamps of its log lines and NetworkManager's,
for tools/measure-vpn-connect.

    vpn_phases.py NM_LOG LABEL=APP_LOG[,APP_LOG...] [LABEL=...]

Each APP_LOG is the standard error of a kelvra-bench-vpn run with QT_MESSAGE_PATTERN set to
"%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category} %{message}" (local time, as this script reads it);
NM_LOG is NetworkManager's own log (seconds since the epoch in brackets). A cycle runs from the
controller's "Connect." to the first "Tunnel connected" after it; a cycle without the second is
left out. For every LABEL it prints, per phase, the number of cycles that had it (a phase a cycle
lacks, such as the item stored when nothing was typed, is left out of that cycle), the median
time since the connect, and the median time since the phase just before it in that cycle, in the
order they happened there (the agent's read may be done before NetworkManager asks, and a connect
right after a typed password was stored answers without one)."""

import datetime
import re
import statistics
import sys

# (name, category, start of the message): the first line of each after the cycle's start.
PHASES = (
    ("connect", "kelvra.vpn", "Connect."),
    ("item stored", "kelvra.keyring", "Stored the password of "),
    ("activation sent", "kelvra.vpn.nm", "Activating connection "),
    ("NM starts the plugin", None, None),  # NetworkManager's log
    ("agent asked", "kelvra.vpn.agent", "NetworkManager asks for the secrets of setting vpn "),
    ("keyring read done", "kelvra.keyring", "Read the password from the connection's item."),
    ("secrets returned", "kelvra.vpn.agent", "Gave the password to NetworkManager "),
    ("connected", "kelvra.vpn.nm", "Tunnel connected "),
)

APP_LINE = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}) (\S+) (.*)$")
NM_START = re.compile(r"^<info>\s+\[(\d+\.\d+)\] vpn\[[^,]*,([0-9a-f-]+),.*\]: starting ")


def app_lines(path):
    for line in open(path, errors="replace"):
        match = APP_LINE.match(line.rstrip("\n"))
        if match:
            stamp = datetime.datetime.fromisoformat(match.group(1)).timestamp()
            yield stamp, match.group(2), match.group(3)


def cycles(path):
    """Each cycle as {phase: seconds since the epoch}."""
    current = None
    for stamp, category, message in app_lines(path):
        if category == "kelvra.vpn" and message == "Connect.":
            current = {"connect": stamp}
            continue
        if current is None:
            continue
        for name, wanted_category, start in PHASES[1:]:
            if wanted_category == category and message.startswith(start) and name not in current:
                current[name] = stamp
        if "connected" in current:
            yield current
            current = None


def plugin_starts(path):
    starts = []
    for line in open(path, errors="replace"):
        match = NM_START.match(line)
        if match:
            starts.append(float(match.group(1)))
    return starts


def main():
    starts = plugin_starts(sys.argv[1])
    names = [name for name, _, _ in PHASES]
    print("%-20s %-24s %7s %8s %8s" % ("row", "phase", "cycles", "at ms", "step ms"))
    for argument in sys.argv[2:]:
        label, files = argument.split("=", 1)
        at = {name: [] for name in names[1:]}
        step = {name: [] for name in names[1:]}
        for path in files.split(","):
            for cycle in cycles(path):
                # NetworkManager's start of the plugin between the activation and the tunnel.
                if "activation sent" in cycle:
                    within = [s for s in starts
                              if cycle["activation sent"] - 0.002 <= s <= cycle["connected"]]
                    if within:
                        cycle["NM starts the plugin"] = within[0]
                order = sorted(cycle.items(), key=lambda item: item[1])
                for (_, before), (name, stamp) in zip(order, order[1:]):
                    at[name].append((stamp - cycle["connect"]) * 1000)
                    step[name].append((stamp - before) * 1000)
        for name in names[1:]:
            if at[name]:
                print("%-20s %-24s %7d %8.1f %8.1f" % (label, name, len(at[name]),
                                                       statistics.median(at[name]),
                                                       statistics.median(step[name])))

if __name__ == "__main__":
    main()
