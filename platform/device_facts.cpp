// What both systems share of the device facts: the environment read once, and the facts gathered
// from each system's readers.
#include "platform/device_facts.hpp"

#include <map>

namespace platform::device {

EnvLookup environment_snapshot() {
    // Each listed variable is read once, here. A name missing from consulted_environment looks
    // unset in the snapshot even when the process has it, so a reader that needs another variable
    // needs it added to that list.
    const EnvLookup live = process_environment();
    std::map<std::string, std::string, std::less<>> values;
    for (std::string_view name : consulted_environment) {
        if (auto value = live(name)) values.emplace(name, std::move(*value));
    }
    // The closure owns the map, so the snapshot stays valid after this function returns and does
    // not go back to the live environment.
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

DeviceFacts read_device_facts(const FactSources& sources) {
    DeviceFacts facts;
    facts.os = read_os_version(sources.root);
    facts.locale = read_locale(sources.env);
    facts.time_zone = read_time_zone(sources.root, sources.env);
    facts.cpu = read_cpu_facts(sources.root);
    facts.ram_total_bytes = read_ram_total_bytes(sources.root);
    if (sources.query_display) facts.display = read_display_mode(sources.env);
    // A folder given by the caller wins over the program's own; with neither, the free space stays
    // none.
    const auto folder = sources.program_folder ? sources.program_folder : running_program_folder();
    if (folder) facts.disk_free_bytes = read_disk_free_bytes(*folder);
    facts.disk_serial = read_disk_serial(sources.root);
    facts.system_uuid = read_system_uuid(sources.root);
    facts.mac_address = read_mac_address(sources.root);
    facts.adapters = read_display_adapters(sources.root);
    return facts;
}

}  // namespace platform::device
