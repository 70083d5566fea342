#pragma once
// In-memory credential store for tests, with failure injection per operation and slot key.
#include "platform/credential_store.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::fake {

enum class CredentialOp { admit, write, read, remove };

class MemoryCredentialStore final : public CredentialStore {
public:
    [[nodiscard]] CredentialStatus write(const CredentialSlot& slot, const base::SecretBytes& blob) override;
    [[nodiscard]] CredentialResult<base::SecretBytes> read(const CredentialSlot& slot) override;
    [[nodiscard]] CredentialStatus remove(const CredentialSlot& slot) override;
    [[nodiscard]] CredentialStatus admit(const CredentialSlot& slot) override;

    // Makes every `op` on the slot `key` (every slot when key is empty) fail with `kind`.
    void fail(CredentialOp op, CredentialErrorKind kind, std::string key = {});
    void heal() { failures_.clear(); }

    // What another program would have left: raw blob bytes under the key's target name.
    void plant_blob(std::string_view key, std::vector<std::uint8_t> bytes);
    // The stored text of a key, decoded; none when absent or not decodable.
    std::optional<std::string> text_of(std::string_view key) const;
    bool has(std::string_view key) const;

    struct Stored {
        std::string user_name;
        base::SecretBytes blob;
    };
    // Keyed by target name.
    std::map<std::string, Stored> credentials;
    int write_calls = 0;

private:
    struct Failure {
        CredentialOp op;
        CredentialErrorKind kind;
        std::string key;
    };
    // Fails with the failure injected for this operation on this slot, if there is one.
    [[nodiscard]] CredentialStatus injected(CredentialOp op, const CredentialSlot& slot) const;
    std::vector<Failure> failures_;
};

}  // namespace platform::fake
