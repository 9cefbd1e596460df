// Managed state records, registered once and looked up by their type.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace fw {

class StateRegistry {
public:
    // An already registered value of the same type is kept, not replaced.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mu_);
        return states_.emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // Null when no record of this type was registered.
    template <class T>
    T* get() const {
        std::lock_guard lock(mu_);
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    mutable std::mutex mu_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace fw
