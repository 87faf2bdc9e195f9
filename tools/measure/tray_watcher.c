/* A tray host for the start-up measurement: owns org.kde.StatusNotifierWatcher on the session
 * bus, says a host is there, and reads what a host reads from every item that registers (its
 * icon pictures and its menu), so that the application does the work it does on a desktop.
 *   tray-watcher      (runs until killed) */
#include <gio/gio.h>

/* Owning the watcher name drives everything: once the bus is connected, the object described by
   this XML is exported, and GDBus then calls the handlers from the main loop. A registration is
   answered at once, and the item is read afterwards from an idle callback on the same loop.
   Nothing is remembered about items between calls. */
static const char* introspection =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "<signal name='StatusNotifierHostUnregistered'/>"
    "</interface></node>";

/* Both replies are dropped, since asking is enough to make the item produce its data. Each call
   blocks the main loop for at most 5000 ms, so an item that answers neither holds up other
   registrations for about 10 seconds. A failed call gives NULL, and the next one is still made. */
static void read_item(GDBusConnection* bus, const char* service)
{
    GVariant* reply = g_dbus_connection_call_sync(
        bus, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", "org.kde.StatusNotifierItem"), NULL, G_DBUS_CALL_FLAGS_NONE, 5000,
        NULL, NULL);
    if (reply)
        g_variant_unref(reply);
    /* Parent 0 with depth -1 asks for the whole menu tree from its root, and the empty name list
       asks for every property. */
    reply = g_dbus_connection_call_sync(bus, service, "/MenuBar", "com.canonical.dbusmenu",
                                        "GetLayout", g_variant_new("(ii@as)", 0, -1,
                                                                   g_variant_new_strv(NULL, 0)),
                                        NULL, G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
    if (reply)
        g_variant_unref(reply);
}

/* Runs once per registration and owns the string in data. */
static gboolean read_later(gpointer data)
{
    char* service = data;
    read_item(g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL), service);
    g_free(service);
    return G_SOURCE_REMOVE;
}

static void method_call(GDBusConnection* bus, const char* sender, const char* path,
                        const char* interface, const char* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data)
{
    (void)bus, (void)sender, (void)path, (void)interface, (void)data;
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        const char* service = NULL;
        g_variant_get(parameters, "(&s)", &service);
        /* Reading here would deadlock until the timeout with an application that waits for this
           call's answer before serving its own. The name is copied because "&s" only borrows it
           from parameters. */
        g_idle_add(read_later, g_strdup(service));
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* get_property(GDBusConnection* bus, const char* sender, const char* path,
                              const char* interface, const char* name, GError** error,
                              gpointer data)
{
    (void)bus, (void)sender, (void)path, (void)interface, (void)error, (void)data;
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0)
        return g_variant_new_int32(0);
    /* Reached for RegisteredStatusNotifierItems, which is an empty list even after items have
       registered. */
    return g_variant_new_strv(NULL, 0);
}

/* GDBus calls this before it requests the name, so the object is already there when clients see
   the watcher appear. */
static void bus_acquired(GDBusConnection* bus, const char* name, gpointer data)
{
    (void)name;
    static const GDBusInterfaceVTable vtable = {method_call, get_property, NULL, {0}};
    GDBusNodeInfo* node = data;
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                      NULL, NULL, NULL);
}

int main(void)
{
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, NULL);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                   bus_acquired, NULL, NULL, node, NULL);
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
    return 0;
}
