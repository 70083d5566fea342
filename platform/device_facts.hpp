#pragma once
// What the operating system tells about this computer, read once per run for the device record.
// Values are raw (byte counts, untrimmed texts as the sources give them); the launcher applies its
// own limits. Every reader that looks at files takes the root folder it reads below, so the same
// code runs against a fixture tree in tests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::device {

// One display adapter; an entry exists only when it has a description.
struct DisplayAdapterInfo {
    std::string description;
    std::optional<std::string> driver_version;
    // Hardware identifier parts joined by ':' (vendor:device:subsystem:revision, lower-case hex).
    std::optional<std::string> pci_id;
    std::optional<std::uint32_t> memory_mb;
    bool operator==(const DisplayAdapterInfo&) const = default;
};

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_hz = 0;
    bool operator==(const DisplayMode&) const = default;
};

struct OsVersion {
    std::optional<std::string> name;
    std::optional<std::string> display_version;
    std::optional<std::string> build;
};

struct CpuFacts {
    std::optional<std::string> name;
    std::optional<std::uint64_t> cores;    // physical cores
    std::optional<std::uint64_t> threads;  // logical processors
};

struct DeviceFacts {
    OsVersion os;
    std::optional<std::string> locale;
    std::optional<std::string> time_zone;
    CpuFacts cpu;
    std::optional<std::uint64_t> ram_total_bytes;
    std::optional<DisplayMode> display;
    std::optional<std::uint64_t> disk_free_bytes;
    std::optional<std::string> disk_serial;
    std::optional<std::string> system_uuid;
    std::optional<std::string> mac_address;
    std::vector<DisplayAdapterInfo> adapters;  // in enumeration order
};

// Environment lookup: the variable's value, or none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
EnvLookup process_environment();
// The variables the readers consult, read now: a thread that collects later then never reads the
// environment while another thread may be changing it.
inline constexpr std::string_view consulted_environment[] = {"LC_ALL", "LANG", "TZ", "DISPLAY"};
EnvLookup environment_snapshot();

struct FactSources {
    std::filesystem::path root = "/";
    EnvLookup env = process_environment();
    // Folder whose volume's free space is reported; none = the running program's folder.
    std::optional<std::filesystem::path> program_folder;
    // The display is asked through the window system named by the environment's DISPLAY.
    bool query_display = true;
};

// Reads every source on its own; a source that fails leaves its values none. Never fails.
DeviceFacts read_device_facts(const FactSources& sources = {});

// The single readers, each independent of the others.
OsVersion read_os_version(const std::filesystem::path& root);
std::optional<std::string> read_locale(const EnvLookup& env);
std::optional<std::string> read_time_zone(const std::filesystem::path& root, const EnvLookup& env);
CpuFacts read_cpu_facts(const std::filesystem::path& root);
std::optional<std::uint64_t> read_ram_total_bytes(const std::filesystem::path& root);
std::optional<std::filesystem::path> running_program_folder();
std::optional<std::uint64_t> read_disk_free_bytes(const std::filesystem::path& folder);
std::optional<std::string> read_disk_serial(const std::filesystem::path& root);
std::optional<std::string> read_system_uuid(const std::filesystem::path& root);
std::optional<std::string> read_mac_address(const std::filesystem::path& root);
std::vector<DisplayAdapterInfo> read_display_adapters(const std::filesystem::path& root);
// The current mode of the primary output; none without a reachable display server.
std::optional<DisplayMode> read_display_mode(const EnvLookup& env);

}  // namespace platform::device
