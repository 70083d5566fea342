#include "games/swap_script.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace tovik::games {

std::string windows_swap_script(std::uint32_t launcher_pid) {
    // The folder comes from TOVIK_SWAP_DIR rather than from the script's own path (%~dp0): under
    // delayed expansion a "!" in the user's profile path would be eaten from it. The last line runs
    // after endlocal, where "!" means nothing and the script's own path is safe.
    const std::array<std::string, 23> lines = {
        "@echo off",
        "setlocal EnableDelayedExpansion",
        R"(set "LOG=!TOVIK_SWAP_DIR!\swap.log")",
        R"(>"!TOVIK_SWAP_DIR!\swap.started" echo ok)",
        R"(>"!LOG!" echo [%DATE% %TIME%] swap iniciado, esperando o launcher fechar)",
        ":wait",
        fmt::format(R"("%SystemRoot%\System32\tasklist.exe" /FI "PID eq {0}" | "%SystemRoot%\System32\find.exe" "{0}" >nul 2>&1)",
                    launcher_pid),
        "if not errorlevel 1 (",
        R"(  "%SystemRoot%\System32\PING.EXE" -n 2 127.0.0.1 >nul)",
        "  goto wait",
        ")",
        R"(>>"!LOG!" echo [%TIME%] launcher fechou, copiando)",
        R"("%SystemRoot%\System32\Robocopy.exe" "!TOVIK_SWAP_STAGING!" "!TOVIK_SWAP_INSTALL!" /E /IS /IT /R:10 /W:1 /NFL /NDL /NJH /NJS /NP >nul)",
        "set RC=!ERRORLEVEL!",
        R"(>>"!LOG!" echo [%TIME%] robocopy saiu com !RC!)",
        "if !RC! GEQ 8 (",
        R"(  >"!TOVIK_SWAP_FAILED!" echo !RC!)",
        ") else (",
        R"(  rmdir /S /Q "!TOVIK_SWAP_STAGING!" >nul 2>&1)",
        ")",
        R"(start "" "!TOVIK_SWAP_EXE!")",
        "endlocal",
        R"(del "%~f0" >nul 2>&1)",
    };
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string posix_swap_script(std::uint32_t launcher_pid) {
    // "cp -f" replaces a file it cannot open for writing (a program still mapped) by a new one, and
    // "-p" keeps the execute bit of the staged program.
    return fmt::format(R"(#!/bin/sh
: > "$TOVIK_SWAP_DIR/swap.started"
LOG="$TOVIK_SWAP_DIR/swap.log"
echo "[$(date)] swap started, waiting for the launcher (process {0}) to end" >> "$LOG"
if ! flock "$TOVIK_SWAP_DIR/swap.lock" true >> "$LOG" 2>&1; then
  while kill -0 {0} 2> /dev/null; do sleep 1; done
fi
echo "[$(date)] launcher ended, copying" >> "$LOG"
cp -R -p -f "$TOVIK_SWAP_STAGING/." "$TOVIK_SWAP_INSTALL/" >> "$LOG" 2>&1
RC=$?
echo "[$(date)] cp ended with $RC" >> "$LOG"
if [ "$RC" -ne 0 ]; then
  printf '%s\r\n' "$RC" > "$TOVIK_SWAP_FAILED"
else
  rm -rf "$TOVIK_SWAP_STAGING" >> "$LOG" 2>&1
fi
"$TOVIK_SWAP_EXE" < /dev/null > /dev/null 2>&1 &
rm -f "$TOVIK_SWAP_DIR/swap.sh"
)",
                       launcher_pid);
}

std::string swap_script_text(std::uint32_t launcher_pid) {
#ifdef _WIN32
    return windows_swap_script(launcher_pid);
#else
    return posix_swap_script(launcher_pid);
#endif
}

}  // namespace tovik::games
