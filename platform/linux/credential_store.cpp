// The credential store on Linux: items of the Secret Service (through libsecret) in the default
// collection, with the attributes "service" (the store's service name) and "username" (the slot
// key), labelled with the target name. The secret is the slot's blob as it is, UTF-16LE bytes.
#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace platform {

namespace {

const SecretSchema* credential_schema() {
    // DONT_MATCH_NAME: items written by the game client or by other tools carry no schema name
    // of ours, and must still be found by their attributes.
    static const SecretSchema schema = {"org.tovik.Launcher.Credential",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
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

// Runs one libsecret call on a worker thread and waits for it at most `limit`. The sync calls of
// libsecret cannot be bounded from inside: the bus greeting (Hello) waits 25 s whatever the
// cancellable says, and an unlock prompt with no display can wait for ever. The worker owns
// copies of everything it uses, so a worker left behind after a timeout touches nothing of ours.
class BoundedCalls {
public:
    explicit BoundedCalls(std::chrono::milliseconds limit)
        : limit_(limit), stuck_(std::make_shared<std::atomic<int>>(0)) {}

    template <class T>
    [[nodiscard]] T run(std::function<T(GCancellable*)> call) {
        // While an earlier call is still hanging, a new one would only hang beside it.
        if (stuck_->load() > 0)
            return T(base::unexpected(timed_out("an earlier call to the Secret Service is still waiting")));

        struct Shared {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<T> result;
            bool abandoned = false;
            std::unique_ptr<GCancellable, GObjectUnref> cancellable{g_cancellable_new()};
        };
        auto shared = std::make_shared<Shared>();
        std::thread worker;
        try {
            worker = std::thread([shared, stuck = stuck_, call = std::move(call)] {
                T result = call(shared->cancellable.get());
                std::lock_guard lock(shared->mutex);
                if (shared->abandoned) {
                    stuck->fetch_sub(1);
                    return;
                }
                shared->result.emplace(std::move(result));
                shared->done.notify_one();
            });
        } catch (const std::system_error& e) {
            return T(base::unexpected(CredentialError{CredentialErrorKind::platform_failure, e.what()}));
        }

        std::unique_lock lock(shared->mutex);
        if (!shared->done.wait_for(lock, limit_, [&] { return shared->result.has_value(); })) {
            shared->abandoned = true;
            stuck_->fetch_add(1);
            g_cancellable_cancel(shared->cancellable.get());
            // A hung bus call cannot be cancelled, so it cannot be joined either: the worker is
            // left to finish on its own. It holds only its shared state and its own copies, so it
            // touches nothing of the caller's or of this store's, which may be gone by then.
            worker.detach();
            return T(base::unexpected(timed_out("the Secret Service did not answer in time")));
        }
        lock.unlock();
        worker.join();  // it has answered and only returns now
        return std::move(*shared->result);
    }

private:
    static CredentialError timed_out(std::string_view why) {
        return {CredentialErrorKind::no_storage_access, std::string(why)};
    }
    std::chrono::milliseconds limit_;
    std::shared_ptr<std::atomic<int>> stuck_;
};

CredentialError map_error(const GError* e) {
    const std::string message = e->message != nullptr ? e->message : "";
    if (g_error_matches(e, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return {CredentialErrorKind::no_storage_access, message};
    if (g_error_matches(e, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) return {CredentialErrorKind::no_entry, message};
    // Every failure to reach a bus or a keyring on it: no connection, no owner of the service name,
    // no activatable service, a peer that went away, a call cancelled at the deadline.
    if (e->domain == G_IO_ERROR || e->domain == G_DBUS_ERROR) return {CredentialErrorKind::no_storage_access, message};
    return {CredentialErrorKind::platform_failure, message};
}

// The attributes an item is stored and found under. Owns its strings, so a worker can keep it.
class Attributes {
public:
    explicit Attributes(const CredentialSlot& slot) : service_(slot.service), user_name_(slot.user_name) {}
    std::unique_ptr<GHashTable, HashTableUnref> table() const {
        std::unique_ptr<GHashTable, HashTableUnref> t(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(t.get(), const_cast<char*>("service"), const_cast<char*>(service_.c_str()));
        g_hash_table_insert(t.get(), const_cast<char*>("username"), const_cast<char*>(user_name_.c_str()));
        return t;
    }

private:
    std::string service_;
    std::string user_name_;
};

class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(CredentialStoreTimings timings) : calls_(timings.call_timeout) {}

    [[nodiscard]] CredentialStatus write(const CredentialSlot& slot, const base::SecretBytes& blob) override {
        return calls_.run<CredentialStatus>([attributes = Attributes(slot), label = slot.target_name,
                                             blob](GCancellable* cancellable) {
            // secret_value_new copies into libsecret's own secure memory, which it wipes on release.
            ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(blob.data()),
                                            static_cast<gssize>(blob.size()), "text/plain"));
            GError* raw = nullptr;
            const gboolean stored = secret_password_storev_binary_sync(credential_schema(), attributes.table().get(),
                                                                       SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                                       value.get(), cancellable, &raw);
            ErrorPtr error(raw);
            if (error) return CredentialStatus(base::unexpected(map_error(error.get())));
            if (!stored)
                return CredentialStatus(base::unexpected(
                    CredentialError{CredentialErrorKind::platform_failure, "the item was not stored"}));
            return CredentialStatus();
        });
    }

    [[nodiscard]] CredentialResult<base::SecretBytes> read(const CredentialSlot& slot) override {
        using Result = CredentialResult<base::SecretBytes>;
        return calls_.run<Result>([attributes = Attributes(slot)](GCancellable* cancellable) {
            GError* raw = nullptr;
            ValuePtr value(
                secret_password_lookupv_binary_sync(credential_schema(), attributes.table().get(), cancellable, &raw));
            ErrorPtr error(raw);
            if (error) return Result(base::unexpected(map_error(error.get())));
            if (!value) return Result(base::unexpected(CredentialError{CredentialErrorKind::no_entry, {}}));
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            return Result(base::SecretBytes(reinterpret_cast<const std::uint8_t*>(bytes), length));
        });
    }

    [[nodiscard]] CredentialStatus remove(const CredentialSlot& slot) override {
        return calls_.run<CredentialStatus>([attributes = Attributes(slot)](GCancellable* cancellable) {
            GError* raw = nullptr;
            const gboolean removed =
                secret_password_clearv_sync(credential_schema(), attributes.table().get(), cancellable, &raw);
            ErrorPtr error(raw);
            if (error) return CredentialStatus(base::unexpected(map_error(error.get())));
            if (!removed) return CredentialStatus(base::unexpected(CredentialError{CredentialErrorKind::no_entry, {}}));
            return CredentialStatus();
        });
    }

private:
    BoundedCalls calls_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store(CredentialStoreTimings timings) {
    return std::make_unique<SecretServiceStore>(timings);
}

}  // namespace platform
