/*
 * Folds ASCII case so that equal names get equal text; key paths also lose redundant separators.
 */
#include "platform/settings_store.hpp"

namespace platform {

std::string normalise_settings_key(std::string_view key) {
    std::string out;
    // Starting as if after a separator drops leading ones: "/Software//Tovik" becomes
    // "software\tovik".
    bool last_sep = true;
    for (char c : key) {
        if (c == '/' || c == '\\') {
            if (!last_sep) out += '\\';
            last_sep = true;
            continue;
        }
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        last_sep = false;
    }
    // Runs are collapsed above, so at most one separator can trail.
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

std::string normalise_settings_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace platform
