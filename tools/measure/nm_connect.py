#!/usr/bin/python3
"""NetworkManager's own VPN connect, timed from one long-lived libnm client, as the peer of the
app's connect() in tools/measure-vpn-connect (run inside tools/with-vpn-stack).

    nm_connect.py MODE CYCLES

MODE nm:     the password is NetworkManager's own, held in memory (an unsaved connection)
MODE agent:  the password is agent-owned; a minimal secret agent in this process answers from
             memory, so the time includes NetworkManager's round trip to an agent
MODE add:    only add the unsaved connection of mode nm and print its UUID; it stays

Each cycle activates the connection over the wired link and waits for the VPN to be activated
(the time measured), then deactivates it, waits until it is gone and pauses (PAUSE_MS in the
environment, default 200): the strongSwan plugin finishes a disconnect after NetworkManager has
reported it, and a connect that follows within a few milliseconds can be torn down by it.
Prints one line per cycle in milliseconds. The password comes from KELVRA_VPN_PASSWORD and is
never printed."""

import os
import sys
import time
import uuid

import dbus
import dbus.mainloop.glib
import dbus.service
import gi

gi.require_version("NM", "1.0")
from gi.repository import GLib, NM  # noqa: E402

SERVICE = "org.freedesktop.NetworkManager.strongswan"
AGENT_INTERFACE = "org.freedesktop.NetworkManager.SecretAgent"


class Agent(dbus.service.Object):
    """Answers the VPN password of the one connection this process made, nothing else."""

    def __init__(self, bus, wanted, password):
        super().__init__(bus, "/org/freedesktop/NetworkManager/SecretAgent")
        self.wanted, self.password = wanted, password

    @dbus.service.method(AGENT_INTERFACE, in_signature="a{sa{sv}}osasu", out_signature="a{sa{sv}}")
    def GetSecrets(self, connection, path, setting, hints, flags):
        if setting != "vpn" or connection["connection"]["uuid"] != self.wanted:
            raise dbus.exceptions.DBusException(
                "not ours", name="org.freedesktop.NetworkManager.SecretAgent.NoSecrets")
        return {"vpn": {"secrets": dbus.Dictionary({"password": self.password}, signature="ss")}}

    @dbus.service.method(AGENT_INTERFACE, in_signature="os", out_signature="")
    def CancelGetSecrets(self, path, setting):
        pass

    @dbus.service.method(AGENT_INTERFACE, in_signature="a{sa{sv}}o", out_signature="")
    def SaveSecrets(self, connection, path):
        pass

    @dbus.service.method(AGENT_INTERFACE, in_signature="a{sa{sv}}o", out_signature="")
    def DeleteSecrets(self, connection, path):
        pass


def profile(name, password, agent_owned):
    """A connection like the app's, with the password NetworkManager's own or agent-owned."""
    server, user = os.environ["KELVRA_VPN_SERVER"], os.environ["KELVRA_VPN_USER"]
    connection = NM.SimpleConnection.new()
    connection.add_setting(NM.SettingConnection(id=name, uuid=str(uuid.uuid4()), type="vpn",
                                                autoconnect=False))
    vpn = NM.SettingVpn(service_type=SERVICE)
    for key, value in (("address", server), ("method", "eap"), ("user", user),
                       ("local-identity", user), ("remote-identity", server), ("virtual", "yes"),
                       ("password-flags", "1" if agent_owned else "0")):
        vpn.add_data_item(key, value)
    if not agent_owned:
        vpn.add_secret("password", password)
    connection.add_setting(vpn)
    connection.add_setting(NM.SettingIP4Config(method="auto"))
    return connection


def run_until(seconds, start):
    """Runs the main loop until the operation that start() begins calls finish(result), or the
    time is up ("timed out"). start returns a function that undoes its signal connections."""
    loop, results = GLib.MainLoop(), []

    def finish(result):
        if not results:
            results.append(result)
            loop.quit()

    def expire():
        finish("timed out")
        return False

    timer = GLib.timeout_add(int(seconds * 1000), expire)
    undo = start(finish)
    loop.run()
    if results[0] != "timed out":
        GLib.source_remove(timer)
    if undo:
        undo()
    return results[0]


def add(client, connection):
    def start(finish):
        def added(client, result, _):
            try:
                finish(client.add_connection2_finish(result)[0])
            except GLib.Error as error:
                finish(error.message)
        flags = (NM.SettingsAddConnection2Flags.IN_MEMORY
                 | NM.SettingsAddConnection2Flags.BLOCK_AUTOCONNECT)
        client.add_connection2(connection.to_dbus(NM.ConnectionSerializationFlags.ALL), flags,
                               None, False, None, added, None)
    return run_until(10, start)


def up(client, remote):
    base = next((active.get_path() for active in client.get_active_connections()
                 if active.get_connection_type() == "802-3-ethernet"), None)
    handlers = []

    def start(finish):
        def changed(active, state, reason):
            if state == NM.VpnConnectionState.ACTIVATED:
                finish(active)
            elif state in (NM.VpnConnectionState.FAILED, NM.VpnConnectionState.DISCONNECTED):
                finish("%s, reason %s" % (NM.VpnConnectionState(state).value_nick,
                                          NM.VpnConnectionStateReason(reason).value_nick))

        def started(client, result, _):
            try:
                active = client.activate_connection_finish(result)
            except GLib.Error as error:
                finish(error.message)
                return
            handlers.append((active, active.connect("vpn-state-changed", changed)))
        client.activate_connection_async(remote, None, base, None, started, None)
        return lambda: [active.disconnect(handler) for active, handler in handlers]
    return run_until(30, start)


def down(client, active):
    def start(finish):
        def changed(active, _):
            if active.get_state() == NM.ActiveConnectionState.DEACTIVATED:
                finish(True)
        handler = active.connect("notify::state", changed)
        client.deactivate_connection_async(active, None, None, None)
        return lambda: active.disconnect(handler)
    return run_until(15, start)


def main():
    mode, cycles = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 20
    password = os.environ["KELVRA_VPN_PASSWORD"]
    pause = float(os.environ.get("PAUSE_MS", "200")) / 1000
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    client = NM.Client.new(None)
    connection = profile("measure-" + mode, password, mode == "agent")
    if mode == "agent":
        bus = dbus.SystemBus()
        Agent(bus, connection.get_uuid(), password)
        manager = bus.get_object("org.freedesktop.NetworkManager",
                                 "/org/freedesktop/NetworkManager/AgentManager")
        manager.RegisterWithCapabilities("kelvra.measure", dbus.UInt32(1),
                                         dbus_interface="org.freedesktop.NetworkManager.AgentManager")
    remote = add(client, connection)
    if not isinstance(remote, NM.RemoteConnection):
        sys.exit("could not add the connection: %s" % remote)
    if mode == "add":
        print(remote.get_uuid())
        return
    try:
        for _ in range(cycles):
            start = time.perf_counter()
            active = up(client, remote)
            elapsed = (time.perf_counter() - start) * 1000
            if not isinstance(active, NM.ActiveConnection):
                sys.exit("not connected: %s" % active)
            print("%.2f" % elapsed, flush=True)
            if down(client, active) is not True:
                sys.exit("not disconnected")
            run_until(pause, lambda finish: None)
    finally:
        run_until(5, lambda finish: remote.delete_async(None, lambda *_: finish(True), None))


if __name__ == "__main__":
    main()
