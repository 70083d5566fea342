// The credential store on Linux: items of the Secret Service (through libsecret) in the default
// collection, with the attributes "service" (the store's service name) and "username" (the slot
// key), labelled with the target name. The secret is the slot's blob as it is, UTF-16LE bytes.
#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

const SecretSchema* credential_schema() {
    // DONT_MATCH_NAME: items written by the game client or by other tools carry no schema name
    // of ours, and must still be found by their attributes.
    static const SecretSchema schema = {
        "org.tovik.Launcher.Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct GErrorFree {
    void operator()(GError* e) const noexcept { g_error_free(e); }
};
struct GObjectUnref {
    void operator()(gpointer p) const noexcept { g_object_unref(p); }
};
struct HashTableUnref {
    void operator()(GHashTable* t) const noexcept { g_hash_table_unref(t); }
};
struct SecretValueUnref {
    void operator()(SecretValue* v) const noexcept { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Cancels the calls of one operation when the deadline passes. The sync calls of libsecret wait
// on D-Bus without a bound of their own (an unlock prompt with no display can wait forever), so
// the deadline is what keeps a frame system from hanging.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                expired_ = true;
                g_cancellable_cancel(cancellable_.get());
            }
        });
    }
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        watcher_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const noexcept { return cancellable_.get(); }
    bool expired() {
        std::lock_guard lock(mutex_);
        return expired_;
    }

private:
    std::unique_ptr<GCancellable, GObjectUnref> cancellable_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watcher_;
};

CredentialError map_error(const GError* e, Deadline& deadline) {
    const std::string message = e->message != nullptr ? e->message : "";
    if (deadline.expired() || g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return {CredentialErrorKind::no_storage_access, "the Secret Service did not answer in time"};
    if (g_error_matches(e, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return {CredentialErrorKind::no_storage_access, message};
    if (g_error_matches(e, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT))
        return {CredentialErrorKind::no_entry, message};
    // Every failure to reach a bus or a keyring on it: no connection, no owner of the service name,
    // no activatable service, a peer that went away.
    if (e->domain == G_IO_ERROR || e->domain == G_DBUS_ERROR)
        return {CredentialErrorKind::no_storage_access, message};
    return {CredentialErrorKind::platform_failure, message};
}

class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(CredentialStoreTimings timings) : timings_(timings) {}

    CredentialStatus write(const CredentialSlot& slot, const protocol::SecretBytes& blob) override {
        auto attributes = attributes_of(slot);
        // secret_value_new copies into libsecret's own secure memory, which it wipes on release.
        ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(blob.data()),
                                        static_cast<gssize>(blob.size()), "text/plain"));
        Deadline deadline(timings_.call_timeout);
        GError* raw = nullptr;
        const gboolean stored =
            secret_password_storev_binary_sync(credential_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                               slot.target_name.c_str(), value.get(), deadline.cancellable(), &raw);
        ErrorPtr error(raw);
        if (!stored) {
            if (error) return map_error(error.get(), deadline);
            return CredentialError{CredentialErrorKind::platform_failure, "the item was not stored"};
        }
        return credential_ok();
    }

    CredentialResult<protocol::SecretBytes> read(const CredentialSlot& slot) override {
        auto attributes = attributes_of(slot);
        Deadline deadline(timings_.call_timeout);
        GError* raw = nullptr;
        ValuePtr value(
            secret_password_lookupv_binary_sync(credential_schema(), attributes.get(), deadline.cancellable(), &raw));
        ErrorPtr error(raw);
        if (error) return map_error(error.get(), deadline);
        if (!value) return CredentialError{CredentialErrorKind::no_entry, {}};
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return protocol::SecretBytes(reinterpret_cast<const std::uint8_t*>(bytes), length);
    }

    CredentialStatus remove(const CredentialSlot& slot) override {
        auto attributes = attributes_of(slot);
        Deadline deadline(timings_.call_timeout);
        GError* raw = nullptr;
        const gboolean removed =
            secret_password_clearv_sync(credential_schema(), attributes.get(), deadline.cancellable(), &raw);
        ErrorPtr error(raw);
        if (error) return map_error(error.get(), deadline);
        if (!removed) return CredentialError{CredentialErrorKind::no_entry, {}};
        return credential_ok();
    }

private:
    static std::unique_ptr<GHashTable, HashTableUnref> attributes_of(const CredentialSlot& slot) {
        // The table borrows the slot's strings; it lives no longer than the call.
        std::unique_ptr<GHashTable, HashTableUnref> table(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(slot.service.c_str()));
        g_hash_table_insert(table.get(), const_cast<char*>("username"), const_cast<char*>(slot.user_name.c_str()));
        return table;
    }

    CredentialStoreTimings timings_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store(CredentialStoreTimings timings) {
    return std::make_unique<SecretServiceStore>(timings);
}

}  // namespace platform
