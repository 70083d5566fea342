#pragma once
// The texts of the script that copies a staged launcher over the running one once it has ended.
// Only the launcher's process id is written into them; every path comes from the environment
// (TOVIK_SWAP_DIR, TOVIK_SWAP_STAGING, TOVIK_SWAP_INSTALL, TOVIK_SWAP_EXE, TOVIK_SWAP_FAILED), so
// no path can change what the script does. Both texts are pure and available on every system.
#include <cstdint>
#include <string>

namespace tovik::games {

// The batch script for the command interpreter: lines joined and ended with CRLF. It waits until
// no process has the id, copies with Robocopy and marks a copy that ended with 8 or more.
std::string windows_swap_script(std::uint32_t launcher_pid);

// The POSIX shell script: it waits on the lock file that the launcher holds while it runs, copies
// with cp and marks a copy that failed.
std::string posix_swap_script(std::uint32_t launcher_pid);

// The script for the system the program was built for.
std::string swap_script_text(std::uint32_t launcher_pid);

}  // namespace tovik::games
