// Damages a closed key-value store on disk so that reads of its stored keys fail with a corruption
// error rather than "not found": every table file is overwritten with garbage of the same length.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tevrin::testing {

// Returns the number of table files damaged.
inline int DamageStoreTables(const std::string& folder) {
    int damaged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".ldb" && entry.path().extension() != ".sst") continue;
        const auto size = entry.file_size();
        std::ofstream out(entry.path(), std::ios::binary | std::ios::trunc);
        for (uintmax_t i = 0; i < size; ++i) out.put(static_cast<char>(0xA5));
        ++damaged;
    }
    return damaged;
}

}  // namespace tevrin::testing
