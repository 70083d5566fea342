// The credential store on Windows: generic credentials of the Credential Manager, found by their
// target name. The blob is the slot's UTF-16LE bytes as they are; every copy of it that passes
// through here is wiped before its memory goes back.
#include "platform/credential_store.hpp"
#include "platform/windows/win32.hpp"

#include <wincred.h>

#include <fmt/format.h>

namespace platform {
namespace {

base::Unexpected<CredentialError> map_error(DWORD code) {
    const std::string detail = win32::error_text(code);
    switch (code) {
        case ERROR_NOT_FOUND: return base::unexpected(CredentialError{CredentialErrorKind::no_entry, detail});
        case ERROR_NO_SUCH_LOGON_SESSION:
            return base::unexpected(CredentialError{CredentialErrorKind::no_storage_access, detail});
        default: return base::unexpected(CredentialError{CredentialErrorKind::platform_failure, detail});
    }
}

class CredentialManagerStore final : public CredentialStore {
public:
    [[nodiscard]] CredentialStatus write(const CredentialSlot& slot, const base::SecretBytes& blob) override {
        std::wstring target = win32::widen(slot.target_name);
        std::wstring user = win32::widen(slot.user_name);
        std::wstring alias = win32::widen(slot.target_alias);
        std::wstring comment = win32::widen(slot.comment);
        // The system copies the blob; it is read straight from the caller's wiping buffer.
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.Flags = 0;
        credential.TargetName = target.data();
        credential.UserName = user.data();
        credential.TargetAlias = alias.empty() ? nullptr : alias.data();
        credential.Comment = comment.empty() ? nullptr : comment.data();
        // Enterprise persistence: the slot outlives the logon session and roams with the profile.
        credential.Persist = CRED_PERSIST_ENTERPRISE;
        credential.AttributeCount = 0;
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = blob.size() == 0 ? nullptr : const_cast<LPBYTE>(blob.data());
        if (!CredWriteW(&credential, 0)) return map_error(GetLastError());
        return {};
    }

    [[nodiscard]] CredentialResult<base::SecretBytes> read(const CredentialSlot& slot) override {
        const std::wstring target = win32::widen(slot.target_name);
        PCREDENTIALW credential = nullptr;
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return map_error(GetLastError());
        base::SecretBytes blob;
        if (credential->CredentialBlob != nullptr && credential->CredentialBlobSize > 0) {
            blob = base::SecretBytes(credential->CredentialBlob, credential->CredentialBlobSize);
            base::secure_wipe(credential->CredentialBlob, credential->CredentialBlobSize);
        }
        CredFree(credential);
        return blob;
    }

    [[nodiscard]] CredentialStatus remove(const CredentialSlot& slot) override {
        const std::wstring target = win32::widen(slot.target_name);
        if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return map_error(GetLastError());
        return {};
    }
};

}  // namespace

// The Credential Manager answers locally and at once; there is no bus that could hang, so the
// timings have nothing to bound here.
std::unique_ptr<CredentialStore> make_system_credential_store(CredentialStoreTimings) {
    return std::make_unique<CredentialManagerStore>();
}

}  // namespace platform
