#pragma once
// Sets environment variables for one test and puts the old values back when it ends.
#include "platform/process_info.hpp"

#include <map>
#include <optional>
#include <string>

namespace tovik::testing {

class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value) {
                (void)platform::set_env(name, *value);  // it was set before, so it is accepted again
            } else {
                platform::unset_env(name);
            }
        }
    }
    // A null value unsets the variable.
    void set(const std::string& name, const char* value) {
        if (!saved_.count(name)) saved_[name] = platform::get_env(name);
        if (value) {
            // Tests set only names and values the environment takes; a refusal shows in what they read.
            (void)platform::set_env(name, value);
        } else {
            platform::unset_env(name);
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tovik::testing
