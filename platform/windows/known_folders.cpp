// The user's folders as the shell names them. The temporary folder of a Windows user already lies
// in the user's own profile, so no private sub-folder has to be made inside a shared one.
#include "platform/known_folders.hpp"
#include "platform/process_info.hpp"
#include "platform/windows/win32.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
    std::optional<fs::path> out;
    if (SUCCEEDED(hr) && raw != nullptr && *raw != L'\0') out = win32::to_path(raw);
    // Released on failure too: the shell may hand back a buffer either way.
    CoTaskMemFree(raw);
    return out;
}

}  // namespace

std::optional<fs::path> local_app_data_dir() { return known_folder(FOLDERID_LocalAppData); }

std::optional<fs::path> roaming_app_data_dir() { return known_folder(FOLDERID_RoamingAppData); }

std::optional<fs::path> desktop_dir() { return known_folder(FOLDERID_Desktop); }

fs::path user_temp_dir() {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n > buffer.size()) {
        buffer.resize(n);
        n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (n == 0 || n > buffer.size()) {
        if (auto local = local_app_data_dir()) return *local / "Temp";
        return fs::path(L"C:\\Windows\\Temp");
    }
    fs::path temp = win32::to_path(std::wstring_view(buffer.data(), n));
    CreateDirectoryW(temp.c_str(), nullptr);
    return temp;
}

fs::path user_runtime_dir() { return user_temp_dir(); }

// Windows names its kernel objects without a folder.
std::optional<std::string> runtime_dir_problem() { return std::nullopt; }

fs::path game_install_root() {
    // "%SystemDrive%\": the drive's root, whatever the working folder on that drive is.
    std::string drive = get_env("SystemDrive").value_or("C:");
    return win32::to_path(win32::widen(drive + "\\"));
}

}  // namespace platform
