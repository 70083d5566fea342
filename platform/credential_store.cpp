/*
 * Turns a key and a text into what a credential backend accepts, and back. Opening an entry builds
 * the slot names, checks them and asks the store to admit the slot; the entry then carries those
 * names and a plain pointer to the store, which must outlive it. Writing runs the name checks, the
 * encoder and the backend's write; reading runs the name checks, the backend's read and the
 * decoder. A step that fails returns its error at once, so the later steps do not run.
 */
#include "platform/credential_store.hpp"
#include "base/utf8.hpp"

#include <fmt/format.h>

namespace platform {

namespace {

// Names the writing component; the launcher never reads it back.
constexpr std::string_view kComment = "Tovik Launcher credential";

// Returns the bare error instead of a full result, so the name checks and the encoder can both
// pass it on although their result types differ.
base::Unexpected<CredentialError> too_long(std::string_view attribute, std::size_t limit) {
    return base::unexpected(
        CredentialError{CredentialErrorKind::too_long, fmt::format("the {} exceeds {} bytes", attribute, limit)});
}

// The name limits, in the order of the layout's table.
[[nodiscard]] CredentialStatus check_names(const CredentialSlot& slot) {
    // Sizes count bytes, and a name exactly at its limit passes. The first failure is the one
    // reported: a key of 514 bytes fails here as a user name, before the target name built from it
    // is looked at.
    if (slot.user_name.size() > CredentialLimits::user_name) return too_long("user name", CredentialLimits::user_name);
    if (slot.target_name.empty())
        return base::unexpected(CredentialError{CredentialErrorKind::invalid, "the target name is empty"});
    if (slot.target_name.size() > CredentialLimits::target_name)
        return too_long("target name", CredentialLimits::target_name);
    if (slot.target_alias.size() > CredentialLimits::target_alias)
        return too_long("target alias", CredentialLimits::target_alias);
    if (slot.comment.size() > CredentialLimits::comment) return too_long("comment", CredentialLimits::comment);
    return {};
}

base::Unexpected<CredentialError> bad_encoding(std::string_view why) {
    return base::unexpected(CredentialError{CredentialErrorKind::bad_encoding, std::string(why)});
}

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i, or -1.
long next_code_point(std::string_view text, std::size_t& i) {
    const auto cp = base::utf8::decode(text, i);
    return cp ? static_cast<long>(*cp) : -1;
}

// Low byte first, whatever the byte order of the machine: 0x20AC is stored as AC 20. The unit must
// fit in 16 bits, so larger code points have to be split before they get here.
void put_unit(base::SecretBytes& out, unsigned unit) {
    out.storage().push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.storage().push_back(static_cast<std::uint8_t>(unit >> 8));
}

void put_utf8(base::SecretString& out, unsigned long cp) {
    base::utf8::append(out.storage(), static_cast<char32_t>(cp));
}

}  // namespace

std::string CredentialError::text() const {
    std::string_view name;
    // There is no default case, so a compiler that warns about switches can point out a kind added
    // without a text; its name would be empty here.
    switch (kind) {
        case CredentialErrorKind::no_entry: name = "no such credential"; break;
        case CredentialErrorKind::no_storage_access: name = "no access to the credential store"; break;
        case CredentialErrorKind::platform_failure: name = "credential store failure"; break;
        case CredentialErrorKind::bad_encoding: name = "stored credential is not UTF-16 text"; break;
        case CredentialErrorKind::too_long: name = "too long"; break;
        case CredentialErrorKind::invalid: name = "invalid"; break;
    }
    if (detail.empty()) return std::string(name);
    return fmt::format("{}: {}", name, detail);
}

CredentialResult<base::SecretBytes> encode_slot_text(std::string_view text) {
    // Count first, so that an over-long text never reaches the store nor a second buffer.
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const long cp = next_code_point(text, i);
        if (cp < 0) return bad_encoding("the text is not valid UTF-8");
        // Code points from 0x10000 up need a surrogate pair. The euro sign counts as one unit
        // although it takes three bytes in UTF-8.
        units += cp >= 0x10000 ? 2 : 1;
    }
    if (units * 2 > CredentialLimits::blob) return too_long("encoded text", CredentialLimits::blob);

    base::SecretBytes blob;
    blob.storage().reserve(units * 2);
    for (std::size_t i = 0; i < text.size();) {
        // The first pass has already rejected text that does not decode, so the -1 result cannot
        // reach this cast.
        const auto cp = static_cast<unsigned long>(next_code_point(text, i));
        if (cp >= 0x10000) {
            // For 0x1F600, v is 0xF600: its upper ten bits 0x3D give 0xD83D and its lower ten bits
            // 0x200 give 0xDE00.
            const unsigned long v = cp - 0x10000;
            put_unit(blob, static_cast<unsigned>(0xD800 + (v >> 10)));
            put_unit(blob, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        } else {
            put_unit(blob, static_cast<unsigned>(cp));
        }
    }
    if (blob.size() > CredentialLimits::blob) return too_long("blob", CredentialLimits::blob);
    return blob;
}

CredentialResult<base::SecretString> decode_slot_blob(const base::SecretBytes& blob) {
    if (blob.size() % 2 != 0) return bad_encoding("the blob has an odd number of bytes");
    base::SecretString text;
    // Upper bound of the UTF-8 size: a single unit needs at most three bytes, and a pair needs
    // four where six are reserved.
    text.storage().reserve(blob.size() / 2 * 3);
    const std::size_t n = blob.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<unsigned>(blob.data()[2 * k]) | (static_cast<unsigned>(blob.data()[2 * k + 1]) << 8);
    };
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 >= n) return bad_encoding("unpaired surrogate");
            const unsigned lo = unit(k + 1);
            if (lo < 0xDC00 || lo > 0xDFFF) return bad_encoding("unpaired surrogate");
            // The reverse of the split in encode_slot_text: 0xD83D and 0xDE00 give 0x10000 +
            // 0xF400 + 0x200 = 0x1F600. The extra step of k below then passes over the low half,
            // which would otherwise be rejected as unpaired.
            put_utf8(text, 0x10000 + ((static_cast<unsigned long>(u) - 0xD800) << 10) + (lo - 0xDC00));
            ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return bad_encoding("unpaired surrogate");
        } else {
            put_utf8(text, u);
        }
    }
    return text;
}

CredentialResult<CredentialEntry> CredentialEntry::open(CredentialStore& store, std::string_view key) {
    CredentialSlot slot{std::string(kCredentialService), std::string(key),
                        fmt::format("{}.{}", key, kCredentialService), std::string(), std::string(kComment)};
    if (auto checked = check_names(slot); !checked) return base::unexpected(checked.error());
    // Asked only after the name checks, so a store's admit sees names within the limits.
    if (auto admitted = store.admit(slot); !admitted) return base::unexpected(admitted.error());
    return CredentialEntry(store, std::move(slot));
}

CredentialStatus CredentialEntry::set_text(std::string_view text) const {
    if (auto checked = check_names(slot_); !checked) return checked;
    // Encoding comes before the write, so a text that is invalid or too long leaves the stored
    // credential as it was.
    auto blob = encode_slot_text(text);
    if (!blob) return base::unexpected(blob.error());
    return store_->write(slot_, blob.value());
}

CredentialResult<base::SecretString> CredentialEntry::get_text() const {
    if (auto checked = check_names(slot_); !checked) return base::unexpected(checked.error());
    auto blob = store_->read(slot_);
    if (!blob) return base::unexpected(blob.error());
    return decode_slot_blob(blob.value());
}

CredentialStatus CredentialEntry::delete_credential() const {
    if (auto checked = check_names(slot_); !checked) return checked;
    return store_->remove(slot_);
}

}  // namespace platform
