#pragma once
// A named mutex in the sense of the launcher's kernel objects: the first process to create a name
// owns it until it ends (or releases it); a later creation reports that the name already exists.
// "Global\..." names are one per computer; "Local\..." names one per user session.
#include "base/result.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Why a creation gave no mutex.
enum class MutexError { already_exists, failed };

class NamedMutex {
public:
    virtual ~NamedMutex() = default;
};

// The created mutex, held while alive (never null).
using NamedMutexResult = base::Result<std::unique_ptr<NamedMutex>, MutexError>;

[[nodiscard]] NamedMutexResult create_named_mutex(std::string_view name);

// True when some process holds the named mutex right now (without taking it).
[[nodiscard]] bool named_mutex_exists(std::string_view name);

}  // namespace platform
