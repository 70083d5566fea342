/*
 * Returns fixed records by value, built afresh on each call, so a test can alter its copy without
 * disturbing another's.
 */
#pragma once
// Records the overlay tests and screenshots share: three penalties as the server sends them, and a
// pair of legal documents.
#include <vector>

#include "networking/legal.hpp"
#include "networking/records.hpp"

namespace tovik::ui::login::testing {

// The second record pairs an absent text with a present but empty one, and the third has an absent
// text in that other place, so both kinds of gap reach the display.
inline std::vector<networking::PenaltyDisplay> three_penalties() {
    return {
        {"Ra", std::string("Racist remarks in the lobby chat"), std::string("Chat log #88213"), "2024-05-03 14:07",
         "2024-06-03 14:07"},
        {"", std::nullopt, std::string(), "2024-02-11 09:30", "2024-02-18 09:30"},
        {"Zz", std::string("Selling accounts"), std::nullopt, "2023-12-31 23:59", "Permanent"},
    };
}

// The last section has a heading and no paragraphs.
inline networking::LegalDocument terms_document() {
    return {3,
            "Terms of Use",
            {{"Acceptance", {"By using the launcher you agree to these terms.", "Read them with care."}},
             {"Accounts", {"One account per player. Keep your password to yourself."}},
             {"Conduct", {}}}};
}

inline networking::LegalDocument privacy_document() {
    return {2,
            "Privacy Policy",
            {{"What we collect", {"Your e-mail address, your nickname and a device identity."}},
             {"Why", {"To sign you in and to keep accounts safe."}}}};
}

}  // namespace tovik::ui::login::testing
