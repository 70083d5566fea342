// rundll32 from the system folder, never from a search path: the shell's URL entry point opens the
// address with the user's browser.
#include "platform/url_handler.hpp"
#include "platform/windows/win32.hpp"

namespace platform {

base::Result<UrlHandlerCommand, std::string> url_handler_command(std::string_view address) {
    if (!is_web_address(address)) return base::unexpected(std::string("not a web address"));
    wchar_t buffer[MAX_PATH];
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return base::unexpected(win32::error_text(GetLastError()));
    const std::filesystem::path folder(std::wstring(buffer, n));
    return UrlHandlerCommand{folder / L"rundll32.exe", {"url.dll,FileProtocolHandler", std::string(address)}};
}

}  // namespace platform
