// The installed-apps entry on Windows is a key of the current user's uninstall list; the
// desktop shortcut is a shell link.
#include "platform/app_entries.hpp"
#include "platform/device_windows_rules.hpp"
#include "platform/windows/win32.hpp"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

namespace platform {
namespace {

constexpr std::wstring_view kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::wstring entry_key(std::string_view entry_name) {
    return std::wstring(kUninstallKey) + L"\\" + win32::widen(entry_name);
}

base::Unexpected<std::string> hresult_error(const char* step, HRESULT hr) {
    char text[128];
    std::snprintf(text, sizeof text, "%s failed (HRESULT 0x%08X)", step, static_cast<unsigned>(hr));
    return base::unexpected(std::string(text));
}

base::Unexpected<std::string> system_error(LONG rc) {
    return base::unexpected(win32::error_text(static_cast<DWORD>(rc)));
}

LONG write_value(HKEY key, const AppEntryValue& value) {
    const std::wstring name = win32::widen(value.name);
    if (const auto* text = std::get_if<std::string>(&value.data)) {
        const std::wstring wide = win32::widen(*text);
        // The stored text carries its terminating NUL.
        const DWORD bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
        return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), bytes);
    }
    const DWORD number = std::get<std::uint32_t>(value.data);
    return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

// Owns one reference of a COM interface.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p_) p_->Release();
    }
    T* operator->() const noexcept { return p_; }
    T* get() const noexcept { return p_; }
    void** out() noexcept { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// The steps of one shell link, for a thread whose COM is ready; the first failing step ends it.
[[nodiscard]] base::Result<void, std::string> write_shell_link(const ShortcutFields& fields) {
    ComRef<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out());
    if (FAILED(hr)) return hresult_error("CoCreateInstance(ShellLink)", hr);
    if (FAILED(hr = link->SetPath(fields.target.c_str()))) return hresult_error("SetPath", hr);
    if (fields.target.has_parent_path()) {
        const std::filesystem::path folder = fields.target.parent_path();
        if (FAILED(hr = link->SetWorkingDirectory(folder.c_str()))) return hresult_error("SetWorkingDirectory", hr);
    }
    if (FAILED(hr = link->SetIconLocation(fields.icon.c_str(), 0))) return hresult_error("SetIconLocation", hr);
    const std::wstring description = win32::widen(fields.description);
    if (FAILED(hr = link->SetDescription(description.c_str()))) return hresult_error("SetDescription", hr);
    ComRef<IPersistFile> file;
    if (FAILED(hr = link->QueryInterface(IID_IPersistFile, file.out()))) {
        return hresult_error("QueryInterface(IPersistFile)", hr);
    }
    if (FAILED(hr = file->Save(fields.link.c_str(), TRUE))) return hresult_error("IPersistFile::Save", hr);
    return {};
}

}  // namespace

std::optional<std::filesystem::path> installed_app_entry_path(std::string_view entry_name) {
    // The registry key's path below the current user's hive.
    return std::filesystem::path(entry_key(entry_name));
}

base::Result<void, std::string> remove_installed_app_entry(std::string_view entry_name) {
    // An empty name would address the whole uninstall list.
    if (entry_name.empty()) return base::unexpected(std::string("no entry name"));
    const std::wstring key = entry_key(entry_name);
    const LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    if (rc != ERROR_SUCCESS) return system_error(rc);
    return {};
}

std::string desktop_shortcut_file_name(std::string_view display_name) { return std::string(display_name) + ".lnk"; }

base::Result<void, std::string> write_installed_app_entry(std::string_view entry_name,
                                                          std::span<const AppEntryValue> values) {
    // An empty name would write into the uninstall list itself.
    if (entry_name.empty()) return base::unexpected(std::string("no entry name"));
    const std::wstring path = entry_key(entry_name);
    win32::Key key;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, key.out(), nullptr);
    if (rc != ERROR_SUCCESS) return system_error(rc);
    for (const AppEntryValue& value : values) {
        if ((rc = write_value(key.get(), value)) != ERROR_SUCCESS) return system_error(rc);
    }
    return {};
}

std::optional<std::uint32_t> read_installed_app_entry_number(std::string_view entry_name, std::string_view value_name) {
    if (entry_name.empty()) return std::nullopt;
    const std::wstring path = entry_key(entry_name);
    win32::Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Room for more than a number, so that a longer value is seen as the wrong length rather
    // than refused for the buffer.
    device::windows::RegistryValue value;
    value.data.resize(16);
    DWORD size = static_cast<DWORD>(value.data.size());
    DWORD type = 0;
    const std::wstring name = win32::widen(value_name);
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, value.data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.type = type;
    value.data.resize(size);
    return device::windows::registry_dword(value);
}

base::Result<void, std::string> create_shortcut(const ShortcutFields& fields) {
    // COM for this thread only for the moment of the link. A thread that already runs COM in the
    // other mode can still make the link, but must keep its COM as it is.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (init == RPC_E_CHANGED_MODE) return write_shell_link(fields);
    if (FAILED(init)) return hresult_error("CoInitializeEx", init);
    auto result = write_shell_link(fields);
    CoUninitialize();
    return result;
}

}  // namespace platform
