// kelvra-secret-probe: asks the Secret Service one thing through libsecret and prints what it
// answered, so that the providers' behaviour can be compared by a script. It holds no state,
// uses blocking calls (run it under `timeout`) and reads secrets only from standard input.
//
//   store SERVICE ACCOUNT LABEL     store stdin as the item of SERVICE and ACCOUNT (replace=TRUE)
//   search SERVICE ACCOUNT [unlock] [secrets]
//                                   one line per item: PATH locked=0|1 [secret=...]
//   read PATH [unlock]              the item at PATH: locked, service, account, secret
//   update PATH [unlock]            set the secret of the item at PATH to stdin, in place
//   delete PATH [unlock]            delete the item at PATH
//   unlock PATH...                  ask the provider to unlock items or collections
//   lock [PATH]                     lock PATH, or the default collection
//   collections                     every collection: PATH locked=0|1 label=..., then the
//                                   default alias
// Exit status: 0 done, 1 the provider returned an error (printed), 2 nothing there, 3 usage.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// SECRET_SCHEMA_DONT_MATCH_NAME makes lookups go by the attributes alone, so an item with the same
// service and account is found even if it was stored under another schema name. The null entry
// ends the attribute list.
const SecretSchema schema = {
    "com.orvantis.vpn.Password",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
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

// Takes ownership of the error and frees it, so the caller must not use it afterwards. The
// constant result lets a command end with one return statement. A null error is accepted, for a
// call that reports failure without setting one: failed("delete", nullptr) prints "error delete: -
// 0: (no error)".
int failed(const char* what, GError* error)
{
    std::printf("error %s: %s %d: %s\n", what, error ? g_quark_to_string(error->domain) : "-",
                error ? error->code : 0, error ? error->message : "(no error)");
    if (error)
        g_error_free(error);
    return 1;
}

std::string standardInput()
{
    // Stream buffer iterators skip no whitespace, so the input is taken byte for byte up to end of
    // file. A trailing newline becomes part of the secret: "abc" sent with a newline gives 4
    // bytes.
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// The table has no destroy functions and only borrows its strings, so both arguments must outlive
// it; here they come from argv. The caller drops the table with g_hash_table_unref.
GHashTable* match(const char* service, const char* account)
{
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, gpointer("service"), gpointer(service));
    g_hash_table_insert(table, gpointer("account"), gpointer(account));
    return table;
}

void printSecret(SecretItem* item)
{
    // This returns only a secret that has already been loaded and asks the provider for nothing,
    // so the callers load it first. The reference it returns is released below.
    SecretValue* value = secret_item_get_secret(item);
    if (!value) {
        std::printf(" secret=(none)");
        return;
    }
    gsize size = 0;
    const gchar* bytes = secret_value_get(value, &size);
    // The precision limits the output to the size of the value, so printing does not depend on a
    // terminating zero.
    std::printf(" secret=%.*s", int(size), bytes);
    secret_value_unref(value);
}

// Compares whole words from index from onwards, so flags may come in either order and unknown
// words are ignored. Callers pass the first index after the fixed arguments, which keeps an
// account named "unlock" from counting as a flag.
bool hasFlag(int argc, char** argv, int from, const char* flag)
{
    for (int i = from; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

// Asks the provider to unlock a locked item; false only on an error (a declined prompt leaves the
// item locked without one).
bool unlockItem(SecretService* service, SecretItem* item, GError** error)
{
    if (!secret_item_get_locked(item))
        return true;
    // A one-element list on the stack is enough for the call. It borrows the item and must not be
    // passed to g_list_free.
    GList one = {item, nullptr, nullptr};
    GList* unlocked = nullptr;
    secret_service_unlock_sync(service, &one, nullptr, &unlocked, error);
    g_list_free_full(unlocked, g_object_unref);
    // Relies on the caller passing a non-null error pointer whose target was null beforehand; an
    // older error would read as a failure here.
    return *error == nullptr;
}

// The items or collections at the given paths, as libsecret objects.
GList* objects(SecretService* service, const std::vector<const char*>& paths, GError** error)
{
    GList* list = nullptr;
    for (const char* path : paths) {
        GObject* object = nullptr;
        // 12 is the length of "/collection/". A further slash after it marks an item:
        // ".../collection/login/3" opens as an item, ".../collection/login" as a collection. A
        // path without that part, such as an alias path, is opened as a collection too.
        if (std::strstr(path, "/collection/") &&
            std::strchr(std::strstr(path, "/collection/") + 12, '/'))
            object = G_OBJECT(secret_item_new_for_dbus_path_sync(service, path, SECRET_ITEM_NONE,
                                                                 nullptr, error));
        else
            object = G_OBJECT(secret_collection_new_for_dbus_path_sync(
                service, path, SECRET_COLLECTION_NONE, nullptr, error));
        // One path that cannot be opened abandons the whole list, so the provider is never asked
        // about a part of it. Null is also the result for an empty vector, which is why main
        // handles that case before calling.
        if (!object) {
            g_list_free_full(list, g_object_unref);
            return nullptr;
        }
        list = g_list_append(list, object);
    }
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 3;
    const std::string op = argv[1];
    GError* error = nullptr;
    // The session is what secrets are transferred through, so it is opened here once, before any
    // command runs.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service)
        return failed("connect", error);

    if (op == "store" && argc == 5) {
        const std::string secret = standardInput();
        SecretValue* value = secret_value_new(secret.data(), gssize(secret.size()), "text/plain");
        GHashTable* table = match(argv[2], argv[3]);
        const gboolean stored = secret_service_store_sync(
            service, &schema, table, SECRET_COLLECTION_DEFAULT, argv[4], value, nullptr, &error);
        g_hash_table_unref(table);
        secret_value_unref(value);
        return stored ? 0 : failed("store", error);
    }
    if (op == "search" && argc >= 4) {
        // Without SECRET_SEARCH_ALL the search would return one match at most.
        int flags = SECRET_SEARCH_ALL;
        if (hasFlag(argc, argv, 4, "unlock"))
            flags |= SECRET_SEARCH_UNLOCK;
        const bool secrets = hasFlag(argc, argv, 4, "secrets");
        // Loading has to be requested with the search, since printSecret shows "(none)" for an
        // item whose secret was not loaded.
        if (secrets)
            flags |= SECRET_SEARCH_LOAD_SECRETS;
        GHashTable* table = match(argv[2], argv[3]);
        GList* items = secret_service_search_sync(service, &schema, table, SecretSearchFlags(flags),
                                                  nullptr, &error);
        g_hash_table_unref(table);
        // The error is tested instead of the list, because a null list also means that nothing
        // matched, which ends in status 2.
        if (error)
            return failed("search", error);
        for (GList* it = items; it; it = it->next) {
            SecretItem* item = SECRET_ITEM(it->data);
            std::printf("%s locked=%d", g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)),
                        secret_item_get_locked(item));
            if (secrets)
                printSecret(item);
            std::printf("\n");
        }
        const bool none = items == nullptr;
        g_list_free_full(items, g_object_unref);
        return none ? 2 : 0;
    }
    if (op == "read" && argc >= 3) {
        SecretItem* item =
            secret_item_new_for_dbus_path_sync(service, argv[2], SECRET_ITEM_NONE, nullptr, &error);
        if (!item)
            return failed("open", error);
        // Unlocking comes before loading, as a locked item's secret cannot be loaded. A declined
        // prompt passes this check and shows up as a "load" error below.
        if (hasFlag(argc, argv, 3, "unlock") && !unlockItem(service, item, &error))
            return failed("unlock", error);
        if (!secret_item_load_secret_sync(item, nullptr, &error))
            return failed("load", error);
        GHashTable* attributes = secret_item_get_attributes(item);
        std::printf("locked=%d service=%s account=%s", secret_item_get_locked(item),
                    static_cast<const char*>(g_hash_table_lookup(attributes, "service")),
                    static_cast<const char*>(g_hash_table_lookup(attributes, "account")));
        // The looked-up strings belong to the table, so it is released only after they are
        // printed.
        g_hash_table_unref(attributes);
        printSecret(item);
        std::printf("\n");
        g_object_unref(item);
        return 0;
    }
    if ((op == "update" || op == "delete") && argc >= 3) {
        SecretItem* item =
            secret_item_new_for_dbus_path_sync(service, argv[2], SECRET_ITEM_NONE, nullptr, &error);
        if (!item)
            return failed("open", error);
        if (hasFlag(argc, argv, 3, "unlock") && !unlockItem(service, item, &error))
            return failed("unlock", error);
        gboolean done = false;
        if (op == "delete") {
            done = secret_item_delete_sync(item, nullptr, &error);
        } else {
            // Input is read in this branch only, so delete never waits for it.
            const std::string secret = standardInput();
            SecretValue* value =
                secret_value_new(secret.data(), gssize(secret.size()), "text/plain");
            done = secret_item_set_secret_sync(item, value, nullptr, &error);
            secret_value_unref(value);
        }
        g_object_unref(item);
        return done ? 0 : failed(op.c_str(), error);
    }
    if (op == "unlock" || op == "lock") {
        std::vector<const char*> paths(argv + 2, argv + argc);
        GList* list = nullptr;
        if (paths.empty()) {
            SecretCollection* collection = secret_collection_for_alias_sync(
                service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
            // Null without an error means that the default alias points to no collection, hence
            // status 2 and not 1.
            if (!collection)
                return error ? failed("alias", error) : 2;
            list = g_list_append(nullptr, collection);
        } else {
            // The paths are not empty here, so a null list can only mean that one failed to open.
            list = objects(service, paths, &error);
            if (!list)
                return failed("open", error);
        }
        GList* done = nullptr;
        // The list done receives the objects that were really locked or unlocked, which may be
        // fewer than requested. A dismissed prompt is no error: the line then reads "unlock 0:"
        // and the status is still 0.
        const gint count = op == "lock"
                               ? secret_service_lock_sync(service, list, nullptr, &done, &error)
                               : secret_service_unlock_sync(service, list, nullptr, &done, &error);
        g_list_free_full(list, g_object_unref);
        if (error)
            return failed(op.c_str(), error);
        std::printf("%s %d:", op.c_str(), count);
        for (GList* it = done; it; it = it->next)
            std::printf(" %s", g_dbus_proxy_get_object_path(G_DBUS_PROXY(it->data)));
        std::printf("\n");
        g_list_free_full(done, g_object_unref);
        return 0;
    }
    if (op == "collections") {
        // Must precede secret_service_get_collections, which returns only what has been loaded.
        if (!secret_service_load_collections_sync(service, nullptr, &error))
            return failed("collections", error);
        GList* collections = secret_service_get_collections(service);
        for (GList* it = collections; it; it = it->next) {
            SecretCollection* collection = SECRET_COLLECTION(it->data);
            gchar* label = secret_collection_get_label(collection);
            std::printf("%s locked=%d label=%s\n",
                        g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)),
                        secret_collection_get_locked(collection), label);
            g_free(label);
        }
        g_list_free_full(collections, g_object_unref);
        SecretCollection* fallback = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        // Only an error fails the command; a missing default is a valid answer, printed as
        // "default=(none)" with status 0.
        if (error)
            return failed("alias", error);
        std::printf("default=%s\n",
                    fallback ? g_dbus_proxy_get_object_path(G_DBUS_PROXY(fallback)) : "(none)");
        if (fallback)
            g_object_unref(fallback);
        return 0;
    }
    // Reached by an unknown command or one with too few arguments. The connection was made before
    // this, so without a reachable service such a call ends with status 1 instead.
    return 3;
}
