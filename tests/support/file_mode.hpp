#pragma once
// Who may use a file, written as a POSIX mode on every system the tests build for (0 when it
// cannot be read). On Linux it is the file's own mode, links not followed. On Windows it is read
// from the access list: the owner's rights give the owner bits, anyone else's (but the system's
// and the administrators', who may always enter) the group and other bits; a file's "execute"
// right is left out, as Windows decides that by the file's name.
#include <filesystem>

#ifdef _WIN32
// The lean header leaves out the old winsock.h, which would clash with asio's winsock2.h in a test
// that includes both.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#else
#include <sys/stat.h>
#endif

namespace tovik::testing {

#ifdef _WIN32
inline unsigned mode_of(const std::filesystem::path& p) {
    const DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    PSID owner = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(p.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
        return 0;
    auto rights = [folder](ACCESS_MASK mask) {
        unsigned bits = 0;
        if (mask & (GENERIC_ALL | GENERIC_READ | FILE_READ_DATA)) bits |= 4;
        if (mask & (GENERIC_ALL | GENERIC_WRITE | FILE_WRITE_DATA)) bits |= 2;
        if (folder && (mask & (GENERIC_ALL | GENERIC_EXECUTE | FILE_TRAVERSE))) bits |= 1;
        return bits;
    };
    unsigned user = 0;
    unsigned others = 0;
    if (acl == nullptr) {
        // No list at all lets everyone in.
        user = others = rights(GENERIC_ALL);
    } else {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID system = nullptr;
        PSID administrators = nullptr;
        AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
        AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                 &administrators);
        for (DWORD i = 0; i < acl->AceCount; ++i) {
            void* entry = nullptr;
            if (!GetAce(acl, i, &entry)) continue;
            auto* header = static_cast<ACE_HEADER*>(entry);
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            PSID sid = &allowed->SidStart;
            if (owner && EqualSid(sid, owner)) {
                user |= rights(allowed->Mask);
            } else if ((system && EqualSid(sid, system)) || (administrators && EqualSid(sid, administrators))) {
                continue;
            } else {
                others |= rights(allowed->Mask);
            }
        }
        FreeSid(system);
        FreeSid(administrators);
    }
    LocalFree(descriptor);
    return user << 6 | others << 3 | others;
}
#else
inline unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}
#endif

}  // namespace tovik::testing
