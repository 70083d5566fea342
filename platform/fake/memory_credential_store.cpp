/*
 * Keeps credentials in a map in memory, keyed by target name, with failures that can be set up
 * beforehand. Admit, write, read and remove consult those failures first, so an injected failure
 * leaves the map untouched. The helpers that take a plain key skip the failures and build the
 * target name themselves, so they meet slots whose target name has the same form.
 */
#include "platform/fake/memory_credential_store.hpp"

#include <fmt/format.h>

namespace platform::fake {

namespace {
std::string target_of(std::string_view key) { return fmt::format("{}.{}", key, kCredentialService); }
}  // namespace

CredentialStatus MemoryCredentialStore::injected(CredentialOp op, const CredentialSlot& slot) const {
    // The first match in the order added wins, and it is not used up, so it repeats on later
    // calls. An empty key matches any slot.
    for (const auto& f : failures_) {
        if (f.op == op && (f.key.empty() || f.key == slot.user_name))
            return base::unexpected(CredentialError{f.kind, "injected"});
    }
    return {};
}

CredentialStatus MemoryCredentialStore::admit(const CredentialSlot& slot) {
    if (auto s = injected(CredentialOp::admit, slot); !s) return base::unexpected(s.error());
    return {};
}

CredentialStatus MemoryCredentialStore::write(const CredentialSlot& slot, const base::SecretBytes& blob) {
    // Counted before the failure check, so failed attempts are included.
    ++write_calls;
    if (auto s = injected(CredentialOp::write, slot); !s) return base::unexpected(s.error());
    credentials[slot.target_name] = Stored{slot.user_name, blob};
    return {};
}

CredentialResult<base::SecretBytes> MemoryCredentialStore::read(const CredentialSlot& slot) {
    if (auto s = injected(CredentialOp::read, slot); !s) return base::unexpected(s.error());
    auto it = credentials.find(slot.target_name);
    if (it == credentials.end()) return base::unexpected(CredentialError{CredentialErrorKind::no_entry, {}});
    return it->second.blob;
}

CredentialStatus MemoryCredentialStore::remove(const CredentialSlot& slot) {
    if (auto s = injected(CredentialOp::remove, slot); !s) return base::unexpected(s.error());
    // Removing an absent entry is reported as no_entry, so a second removal fails.
    if (credentials.erase(slot.target_name) == 0)
        return base::unexpected(CredentialError{CredentialErrorKind::no_entry, {}});
    return {};
}

void MemoryCredentialStore::fail(CredentialOp op, CredentialErrorKind kind, std::string key) {
    failures_.push_back({op, kind, std::move(key)});
}

void MemoryCredentialStore::plant_blob(std::string_view key, std::vector<std::uint8_t> bytes) {
    // The bytes are stored as given, without encoding, so text_of may be unable to decode them.
    credentials[target_of(key)] = Stored{std::string(key), base::SecretBytes(bytes.data(), bytes.size())};
}

std::optional<std::string> MemoryCredentialStore::text_of(std::string_view key) const {
    auto it = credentials.find(target_of(key));
    if (it == credentials.end()) return std::nullopt;
    auto text = decode_slot_blob(it->second.blob);
    // Undecodable content gives none, just like a missing entry; has() tells the two apart.
    if (!text) return std::nullopt;
    return std::string(text.value().view());
}

bool MemoryCredentialStore::has(std::string_view key) const { return credentials.count(target_of(key)) != 0; }

}  // namespace platform::fake
