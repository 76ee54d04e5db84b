// The node ID file "id.json" in the node folder: {"ID":"<32 lowercase hex digits>"}.
// Read and written by the configuration constructor on the start-up thread.
#pragma once

#include <optional>
#include <string>

#include "core/sys/error.hpp"
#include "node/p2pv2/topology.hpp"

namespace tevrin::node::p2pv2 {

inline constexpr std::string_view kNodeIDFileName = "id.json";
inline constexpr size_t kNodeIDFileReadMax = 64;  // bytes read from the file, in one read

// The stored ID: the first 16 bytes of the file's hexadecimal `ID`; none when the file is missing,
// unreadable, not such a JSON object, or holds fewer than 16 bytes. A missing file is created empty.
std::optional<PeerID> ReadIDFromDisk(const std::string& dir);

// Creates the folder with its parents and writes the file as {"ID":"<hex>"}.
[[nodiscard]] core::sys::Error SaveIDToDisk(const std::string& dir, const PeerID& id);

}  // namespace tevrin::node::p2pv2
