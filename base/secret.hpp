#pragma once
// Buffers for secrets (passwords, codes, tickets, tokens, encoded frames that carry them).
// Their bytes are overwritten with zeros whenever the buffer is released, shrunk or reassigned,
// and they have no formatter or stream operator, so a secret cannot reach a log line by accident.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

// Overwrites n bytes at p with zeros in a way the optimiser may not remove.
inline void secure_wipe(void* p, std::size_t n) noexcept {
    if (n == 0) return;
#if defined(__GNUC__) || defined(__clang__)
    // A full-speed memset; the empty asm that may read the memory keeps it from being elided.
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
#else
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n--) *b++ = 0;
#endif
}

// Allocator whose deallocation wipes the block first, so a reallocating container leaves no copy
// of its earlier contents behind.
template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        secure_wipe(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

// A text secret. Short strings live inside the object (small-string buffer), so the destructor
// wipes the characters itself before the storage goes away.
class SecretString {
public:
    using Storage = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

    SecretString() = default;
    explicit SecretString(std::string_view text) : s_(text.data(), text.size()) {}
    SecretString(const SecretString&) = default;
    SecretString(SecretString&& o) noexcept : s_(std::move(o.s_)) { o.wipe(); }
    SecretString& operator=(const SecretString& o) {
        if (this != &o) {
            wipe();
            s_ = o.s_;
        }
        return *this;
    }
    SecretString& operator=(SecretString&& o) noexcept {
        if (this != &o) {
            wipe();
            s_ = std::move(o.s_);
            o.wipe();
        }
        return *this;
    }
    ~SecretString() { wipe(); }

    std::string_view view() const noexcept { return {s_.data(), s_.size()}; }
    const char* data() const noexcept { return s_.data(); }
    std::size_t size() const noexcept { return s_.size(); }
    bool empty() const noexcept { return s_.empty(); }

    // Editing in place never leaves a copy behind: growth goes through the wiping allocator.
    Storage& storage() noexcept { return s_; }
    const Storage& storage() const noexcept { return s_; }

    // Zeroes every byte (including spare capacity) and empties the value.
    void wipe() noexcept {
        if (s_.capacity() > 0) secure_wipe(s_.data(), s_.capacity());
        s_.clear();
    }

    bool operator==(const SecretString& o) const noexcept { return view() == o.view(); }

private:
    Storage s_;
};

// A byte secret (for example an encoded frame that carries a password).
class SecretBytes {
public:
    using Storage = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

    SecretBytes() = default;
    SecretBytes(const std::uint8_t* p, std::size_t n) : b_(p, p + n) {}
    SecretBytes(const SecretBytes&) = default;
    SecretBytes(SecretBytes&& o) noexcept = default;
    SecretBytes& operator=(const SecretBytes& o) {
        if (this != &o) {
            wipe();
            b_ = o.b_;
        }
        return *this;
    }
    SecretBytes& operator=(SecretBytes&& o) noexcept {
        if (this != &o) {
            wipe();
            b_ = std::move(o.b_);
        }
        return *this;
    }
    ~SecretBytes() { wipe(); }

    const std::uint8_t* data() const noexcept { return b_.data(); }
    std::uint8_t* data() noexcept { return b_.data(); }
    std::size_t size() const noexcept { return b_.size(); }
    bool empty() const noexcept { return b_.empty(); }
    Storage& storage() noexcept { return b_; }
    const Storage& storage() const noexcept { return b_; }

    void wipe() noexcept {
        if (!b_.empty()) secure_wipe(b_.data(), b_.size());
        b_.clear();
    }

    bool operator==(const SecretBytes& o) const noexcept { return b_ == o.b_; }

private:
    Storage b_;
};

}  // namespace base
