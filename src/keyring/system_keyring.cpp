/*
 * Looks up, stores and removes one API key per base address through libsecret, and probes whether
 * the service answers. The three key calls pass the same schema and the same two attributes, so a
 * change to either would leave stored keys unfound. Each call collects its GError in a raw
 * pointer, then hands it to an owner that frees it; the failure becomes a keyring_error or, in the
 * probe, a status with a reason.
 */
#include "keyring/system_keyring.h"

#include <libsecret/secret.h>

#include <memory>

namespace velloquin {

namespace {

// Matches items stored by secret-tool as well as ours: the schema name is
// not part of the match.
const SecretSchema* key_schema() {
    // The entry with a null name ends the attribute list.
    static const SecretSchema schema = {"org.velloquin.ApiKey",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {
                                            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"base_url", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

constexpr const char* application = "velloquin";

struct error_deleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using error_owner = std::unique_ptr<GError, error_deleter>;

// A GError's message, or `fallback` when it has none.
std::string message_of(const GError* error, const char* fallback) {
    return error != nullptr && error->message != nullptr && *error->message != '\0' ? error->message : fallback;
}

void throw_if_failed(GError* raw, const char* what) {
    // Taking ownership first frees the error even when the throw below leaves the function. A null
    // error means success.
    const error_owner error(raw);
    if (error)
        throw keyring_error(std::string("the system keyring ") + what + ": " + message_of(error.get(), "failed"));
}

}  // namespace

keyring_status probe_keyring() {
    GError* raw = nullptr;
    // Opening a session asks the service to answer (starting it through D-Bus
    // activation where it can be started), not only the bus.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    const error_owner error(raw);
    // A service returned together with an error still holds a reference, which is released before
    // reporting failure.
    if (service == nullptr || error) {
        if (service != nullptr) g_object_unref(service);
        return {false, message_of(error.get(), "no Secret Service answers on the session bus")};
    }
    g_object_unref(service);
    return {true, {}};
}

std::optional<std::string> find_key_in_keyring(const std::string& base_url) {
    GError* raw = nullptr;
    gchar* found = secret_password_lookup_sync(key_schema(), nullptr, &raw, "application", application, "base_url",
                                               base_url.c_str(), nullptr);
    // A key that is not stored gives null without an error, so the error is checked before null is
    // read as "none".
    throw_if_failed(raw, "could not be read");
    if (found == nullptr) return std::nullopt;
    std::string key(found);
    // secret_password_free also wipes the buffer, which a plain g_free would not.
    secret_password_free(found);
    return key;
}

void store_key_in_keyring(const std::string& base_url, const std::string& key) {
    GError* raw = nullptr;
    secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, keyring_label, key.c_str(), nullptr, &raw,
                               "application", application, "base_url", base_url.c_str(), nullptr);
    throw_if_failed(raw, "could not store the key");
}

void remove_key_from_keyring(const std::string& base_url) {
    GError* raw = nullptr;
    // The result is false both on failure and when nothing matched. Only the error tells them
    // apart, so removing an absent key succeeds quietly.
    secret_password_clear_sync(key_schema(), nullptr, &raw, "application", application, "base_url", base_url.c_str(),
                               nullptr);
    throw_if_failed(raw, "could not remove the key");
}

}  // namespace velloquin
