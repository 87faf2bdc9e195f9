#!/usr/bin/python3
"""A stand-in for systemd-logind on the VPN test stack's private system bus: what
NetworkManager asks of logind for sleep, and a way for the test to put the machine to sleep.

    logind.py LOG

Owns org.freedesktop.login1 and serves /org/freedesktop/login1:
  org.freedesktop.login1.Manager
    Inhibit(what, who, why, mode) -> fd   the write end of a pipe; the lock lasts until every
                                          copy of it is closed
    ListInhibitors() -> a(ssssuu)         what, who, why, mode, uid, pid of each lock
    signal PrepareForSleep(b)
    properties PreparingForSleep, InhibitDelayMaxUSec
  com.orvantis.KelvraTest.Sleep (for the stack's own verbs)
    Sleep(timeout) -> (released, waited)  emits PrepareForSleep(true) and returns once every
                                          delay lock is released (released = true) or after
                                          timeout seconds; the machine then counts as asleep
    Resume()                              emits PrepareForSleep(false)
LOG gets one line per event: `TIME took|released WHAT WHO MODE PID`, `TIME sleep`,
`TIME asleep released|timeout SECONDS`, `TIME resume`.
"""

import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"
MANAGER = NAME + ".Manager"
CONTROL = "com.orvantis.KelvraTest.Sleep"
DELAY_MAX_USEC = 5_000_000


class Logind(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.bus = bus
        self.log = log
        self.locks = {}  # our read end -> (what, who, why, mode, uid, pid)
        self.preparing = False
        self.waiting = None  # (reply, timer, started) of a Sleep call

    def note(self, text):
        self.log.write("%.3f %s\n" % (time.time(), text))

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h", sender_keyword="sender")
    def Inhibit(self, what, who, why, mode, sender=None):
        if mode not in ("block", "delay"):
            raise dbus.exceptions.DBusException("mode must be block or delay",
                                                name="org.freedesktop.DBus.Error.InvalidArgs")
        daemon = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        uid = int(daemon.GetConnectionUnixUser(sender, dbus_interface="org.freedesktop.DBus"))
        pid = int(daemon.GetConnectionUnixProcessID(sender, dbus_interface="org.freedesktop.DBus"))
        read_end, write_end = os.pipe()
        self.locks[read_end] = (str(what), str(who), str(why), str(mode), uid, pid)
        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, read_end, GLib.IOCondition.HUP | GLib.IOCondition.IN,
                              self.closed)
        self.note("took %s %s %s %d" % (what, who.replace(" ", "_"), mode, pid))
        handed = dbus.types.UnixFd(write_end)  # a copy of its own
        os.close(write_end)
        return handed

    def closed(self, read_end, _condition):
        what, who, _, mode, _, pid = self.locks.pop(read_end)
        os.close(read_end)
        self.note("released %s %s %s %d" % (what, who.replace(" ", "_"), mode, pid))
        self.check_released()
        return False

    @dbus.service.method(MANAGER, out_signature="a(ssssuu)")
    def ListInhibitors(self):
        return dbus.Array([dbus.Struct(lock, signature="ssssuu") for lock in self.locks.values()],
                          signature="(ssssuu)")

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, start):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != MANAGER:
            return {}
        return {"PreparingForSleep": dbus.Boolean(self.preparing),
                "InhibitDelayMaxUSec": dbus.UInt64(DELAY_MAX_USEC)}

    def delay_locks(self):
        return [lock for lock in self.locks.values() if lock[3] == "delay" and "sleep" in lock[0].split(":")]

    @dbus.service.method(CONTROL, in_signature="d", out_signature="bd", async_callbacks=("reply", "error"))
    def Sleep(self, timeout, reply, error):
        if self.waiting or self.preparing:
            error(dbus.exceptions.DBusException("already asleep or going to sleep",
                                                name="com.orvantis.KelvraTest.Error.Busy"))
            return
        self.preparing = True
        self.note("sleep")
        self.PrepareForSleep(True)
        timer = GLib.timeout_add(int(max(timeout, 0) * 1000), self.give_up)
        self.waiting = (reply, timer, time.monotonic())
        # A lock released before the signal went out does not count: look once the signal is sent.
        GLib.idle_add(self.check_released)

    def finish(self, released):
        reply, timer, started = self.waiting
        self.waiting = None
        waited = time.monotonic() - started
        self.note("asleep %s %.3f" % ("released" if released else "timeout", waited))
        reply(released, waited)
        return timer

    def check_released(self):
        if self.waiting and not self.delay_locks():
            GLib.source_remove(self.finish(True))
        return False

    def give_up(self):
        if self.waiting:
            self.finish(False)
        return False

    @dbus.service.method(CONTROL)
    def Resume(self):
        if self.waiting:
            GLib.source_remove(self.finish(False))
        self.preparing = False
        self.note("resume")
        self.PrepareForSleep(False)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    with open(sys.argv[1], "a", buffering=1) as log:
        service = Logind(bus, log)
        name = dbus.service.BusName(NAME, bus, do_not_queue=True)  # noqa: F841 (keeps the name)
        loop = GLib.MainLoop()
        bus.call_on_disconnection(lambda _: loop.quit())
        service.note("started")
        loop.run()


if __name__ == "__main__":
    main()
