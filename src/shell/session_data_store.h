// This instance's web data-store identifier: absent for slot 0, otherwise 16 bytes,
// "QuelvaneSession" and the slot number as one byte.
#pragma once

#include <QByteArray>
#include <optional>

namespace shell {

struct SessionDataStore {
    std::optional<QByteArray> id;
};

std::optional<QByteArray> data_store_id_for_slot(int slot);

}  // namespace shell
