// A NetworkManager secret agent of its own process that acts as a desktop's network agent does
// (nm-applet, GNOME Shell, plasma-nm): it answers a VPN password request from the keyring item
// under NetworkManager's secret schema for the connection, and without one it "asks the user",
// who cancels. It registers with the VPN-hints capability, as those agents do.
//
//   desktop_agent RECORD
//
// Appends one line per request to RECORD: "UUID SETTING keyring|cancelled", never a secret.
// Prints "registered" once NetworkManager has it, then runs until terminated.

#include "libnm.h"

#include <libsecret/secret.h>

#include <glib-unix.h>

#include <cstdio>

namespace {

// Answers NetworkManager's secret requests from the keyring on a GLib main loop. NetworkManager
// calls in through the overridden class methods; getSecrets looks up the password with this
// schema, logs the outcome and replies before it returns. Saving and deleting are acknowledged
// without touching the keyring. With SECRET_SCHEMA_NONE the schema's name must match too, not just
// the attributes, so an item stored under another schema is not found.
const SecretSchema schema = {
    "org.freedesktop.NetworkManager.Connection",
    SECRET_SCHEMA_NONE,
    {
        {"connection-uuid", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"setting-name", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"setting-key", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const char* recordPath = nullptr;

void record(const char* uuid, const char* setting, const char* answer)
{
    // Opened and closed for each request, so a reader sees whole lines while the agent still runs.
    if (FILE* file = std::fopen(recordPath, "a")) {
        std::fprintf(file, "%s %s %s\n", uuid, setting, answer);
        std::fclose(file);
    }
}

} // namespace

struct DesktopAgent
{
    // GObject casts between the instance and its parent by address, so this has to stay the first
    // member.
    NMSecretAgentOld parent;
};

struct DesktopAgentClass
{
    NMSecretAgentOldClass parent_class;
};

// Generates desktop_agent_get_type() and expects desktop_agent_init and desktop_agent_class_init
// under exactly these names.
G_DEFINE_TYPE(DesktopAgent, desktop_agent, NM_TYPE_SECRET_AGENT_OLD)

static void getSecrets(NMSecretAgentOld* agent, NMConnection* connection, const char*,
                       const char* setting, const char**, NMSecretAgentGetSecretsFlags,
                       NMSecretAgentOldGetSecretsFunc callback, gpointer data)
{
    const char* uuid = nm_connection_get_uuid(connection);
    gchar* password = nullptr;
    // Any other setting skips the lookup and ends as cancelled. The lookup blocks the main loop
    // until the keyring answers, and since its error argument is null, a failed lookup counts as
    // no password.
    if (g_strcmp0(setting, NM_SETTING_VPN_SETTING_NAME) == 0)
        password = secret_password_lookup_sync(&schema, nullptr, nullptr, "connection-uuid", uuid,
                                               "setting-name", setting, "setting-key", "password",
                                               nullptr);
    // Written before the callback, so the line is there by the time NetworkManager gets its
    // answer.
    record(uuid, setting, password ? "keyring" : "cancelled");
    if (!password) {
        GError* error = g_error_new_literal(NM_SECRET_AGENT_ERROR,
                                            NM_SECRET_AGENT_ERROR_USER_CANCELED, "Cancelled.");
        callback(agent, connection, nullptr, error, data);
        g_error_free(error);
        return;
    }
    // Built from the inside out, the reply nests as setting, property, secret: {"vpn": {"secrets":
    // {"password": "..."}}}.
    GVariantBuilder secrets;
    g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&secrets, "{ss}", "password", password);
    // The builder has copied the string, so it can be freed here.
    secret_password_free(password);
    GVariantBuilder vpn;
    g_variant_builder_init(&vpn, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&vpn, "{sv}", "secrets", g_variant_builder_end(&secrets));
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
    g_variant_builder_add(&all, "{s@a{sv}}", NM_SETTING_VPN_SETTING_NAME,
                          g_variant_builder_end(&vpn));
    // A newly built variant is floating; sinking it gives this function a reference of its own,
    // which the unref after the callback releases.
    GVariant* reply = g_variant_ref_sink(g_variant_builder_end(&all));
    callback(agent, connection, reply, nullptr, data);
    g_variant_unref(reply);
}

// Nothing is ever pending here, because getSecrets has called back by the time it returns.
static void cancelGetSecrets(NMSecretAgentOld*, const char*, const char*) {}

static void saveSecrets(NMSecretAgentOld* agent, NMConnection* connection, const char*,
                        NMSecretAgentOldSaveSecretsFunc callback, gpointer data)
{
    // A null error reports success, though nothing is stored.
    callback(agent, connection, nullptr, data);
}

static void deleteSecrets(NMSecretAgentOld* agent, NMConnection* connection, const char*,
                          NMSecretAgentOldDeleteSecretsFunc callback, gpointer data)
{
    callback(agent, connection, nullptr, data);
}

static void desktop_agent_class_init(DesktopAgentClass* klass)
{
    NMSecretAgentOldClass* agent = NM_SECRET_AGENT_OLD_CLASS(klass);
    agent->get_secrets = getSecrets;
    agent->cancel_get_secrets = cancelGetSecrets;
    agent->save_secrets = saveSecrets;
    agent->delete_secrets = deleteSecrets;
}

static void desktop_agent_init(DesktopAgent*) {}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktop_agent RECORD\n");
        return 2;
    }
    recordPath = argv[1];
    GError* error = nullptr;
    auto* agent = static_cast<DesktopAgent*>(
        g_initable_new(desktop_agent_get_type(), nullptr, &error, NM_SECRET_AGENT_OLD_IDENTIFIER,
                       "org.example.desktop-agent", NM_SECRET_AGENT_OLD_CAPABILITIES,
                       NM_SECRET_AGENT_CAPABILITY_VPN_HINTS, nullptr));
    if (!agent) {
        std::fprintf(stderr, "desktop_agent: %s\n", error->message);
        return 1;
    }
    std::printf("registered\n");
    // Standard output to a pipe is block-buffered, so without the flush a waiting parent would not
    // see the line.
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // GLib runs this handler from the main loop rather than in signal context, so SIGTERM leads to
    // the cleanup below instead of killing the process.
    g_unix_signal_add(SIGTERM, G_SOURCE_FUNC(+[](gpointer loop) {
                          g_main_loop_quit(static_cast<GMainLoop*>(loop));
                          return G_SOURCE_REMOVE;
                      }),
                      loop);
    g_main_loop_run(loop);
    nm_secret_agent_old_destroy(NM_SECRET_AGENT_OLD(agent));
    g_object_unref(agent);
    g_main_loop_unref(loop);
    return 0;
}
