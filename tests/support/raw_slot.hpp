#pragma once
// Room for one object whose bytes the test can read after the object is cleared or destroyed, to
// show that no secret was left behind in them.
#include <algorithm>
#include <iterator>
#include <new>
#include <string_view>

namespace tovik::testing {

template <class T>
struct RawSlot {
    alignas(T) unsigned char bytes[sizeof(T)];
    T* make() { return ::new (static_cast<void*>(bytes)) T(); }
    bool holds(std::string_view secret) const {
        return std::search(std::begin(bytes), std::end(bytes), secret.begin(), secret.end()) != std::end(bytes);
    }
};

}  // namespace tovik::testing
