#pragma once
// Slots of the user's credential store. A slot is named by a key text; the game client opens the
// same slots under the same names, so the names, the limits and the text encoding (UTF-16
// little-endian code units) are a contract between the two programs and are checked here, before
// any backend is called.
#include "base/result.hpp"
#include "base/secret.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

inline constexpr std::string_view kCredentialService = "tovik-launcher";

enum class CredentialErrorKind {
    no_entry,           // no credential of that target name
    no_storage_access,  // no store answers (no bus, no keyring, locked and no way to unlock)
    platform_failure,   // the store answered with another error
    bad_encoding,       // a stored blob is of odd length or not valid UTF-16
    too_long,           // a name or the text exceeds its limit
    invalid,            // the target name is empty
};

struct CredentialError {
    CredentialErrorKind kind;
    // What the store or the limit check said (attribute and limit, the system's error text).
    std::string detail;

    // The display text that callers put after their own log text.
    std::string text() const;
};

// A value or the error of a slot operation.
template <class T>
using CredentialResult = base::Result<T, CredentialError>;
using CredentialStatus = base::Result<void, CredentialError>;

// The names one slot is stored under.
struct CredentialSlot {
    std::string service;      // kCredentialService
    std::string user_name;    // the key
    std::string target_name;  // key + "." + service; the slot is found by this name alone
    std::string target_alias;
    std::string comment;
};

// One credential store. Backends see only checked names and encoded blobs; CredentialEntry does
// the limits and the encoding, so every backend behaves the same at the edges.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Creates the credential or replaces the one of the same target name.
    [[nodiscard]] virtual CredentialStatus write(const CredentialSlot& slot, const base::SecretBytes& blob) = 0;
    [[nodiscard]] virtual CredentialResult<base::SecretBytes> read(const CredentialSlot& slot) = 0;
    // A missing credential is the error no_entry.
    [[nodiscard]] virtual CredentialStatus remove(const CredentialSlot& slot) = 0;

    // Called when an entry is opened. The system stores are never asked anything there; fakes
    // use it to refuse a slot up front.
    [[nodiscard]] virtual CredentialStatus admit(const CredentialSlot&) { return {}; }
};

// The handle of one slot. Holds no state of the store: each operation is independent.
class CredentialEntry {
public:
    // Builds the slot names of the key and checks their limits; does not touch the store.
    [[nodiscard]] static CredentialResult<CredentialEntry> open(CredentialStore& store, std::string_view key);

    [[nodiscard]] CredentialStatus set_text(std::string_view text) const;
    [[nodiscard]] CredentialResult<base::SecretString> get_text() const;
    [[nodiscard]] CredentialStatus delete_credential() const;

    const CredentialSlot& slot() const noexcept { return slot_; }

private:
    CredentialEntry(CredentialStore& store, CredentialSlot slot) : store_(&store), slot_(std::move(slot)) {}
    CredentialStore* store_;
    CredentialSlot slot_;
};

// Limits of the slot layout (bytes of UTF-8 names; the blob in bytes).
struct CredentialLimits {
    static constexpr std::size_t user_name = 513;
    static constexpr std::size_t target_name = 32767;
    static constexpr std::size_t target_alias = 256;
    static constexpr std::size_t comment = 256;
    static constexpr std::size_t blob = 2560;  // so at most 1280 UTF-16 code units
};

// UTF-8 text to UTF-16LE bytes and back; these are the slot's text encoding.
[[nodiscard]] CredentialResult<base::SecretBytes> encode_slot_text(std::string_view text);
[[nodiscard]] CredentialResult<base::SecretString> decode_slot_blob(const base::SecretBytes& blob);

// The system credential store (the Secret Service on Linux). Every call is bounded by
// call_timeout: a bus or keyring that does not answer in time is "no storage access".
struct CredentialStoreTimings {
    std::chrono::milliseconds call_timeout{5000};
};
std::unique_ptr<CredentialStore> make_system_credential_store(CredentialStoreTimings timings = {});

}  // namespace platform
