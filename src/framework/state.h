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

    // Moves every record of another registry into this one (kept where already present).
    void merge_from(StateRegistry& other) {
        std::scoped_lock lock(mu_, other.mu_);
        for (auto& [type, value] : other.states_) states_.emplace(type, value);
        other.states_.clear();
    }

  private:
    mutable std::mutex mu_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace fw
