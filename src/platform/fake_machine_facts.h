// Machine facts for tests: whatever the test sets.
#pragma once

#include "platform/machine_facts.h"

namespace platform {

class FakeMachineFacts final : public MachineFacts {
  public:
    std::optional<quint64> memory;
    int cores = 0;
    std::optional<std::vector<QByteArray>> addresses = std::vector<QByteArray>{};

    std::optional<quint64> memory_bytes() const override { return memory; }
    int online_cores() const override { return cores; }
    std::optional<std::vector<QByteArray>> link_layer_addresses() const override {
        return addresses;
    }
};

}  // namespace platform
