// A test hook that plays a full disk without filling one, for the tests of what the node does when its
// disk is full (a test cannot always mount a small filesystem). When the environment variable
// TEVRIN_TEST_DISK_FULL names a file, the stores look at that file each time they write or measure free
// space: while it exists and holds the word "space", the free space of the data folder is reported as
// none; while it holds the word "writes", every write to a data file (the key-value stores' files and
// the block files) writes half of its bytes and then fails with ENOSPC, as a full disk does. Without the
// variable nothing changes; a node in use never has it set. Read from any thread.
#pragma once

namespace tevrin::chain::statedomaindb {

inline constexpr const char* kDiskFullHookVariable = "TEVRIN_TEST_DISK_FULL";

// Whether the hook's variable is set at all (the key-value store then opens with writes it can fail).
bool DiskFullHookSet();
// Whether the hook's file asks for no free space now.
bool DiskFullHookSpaceShort();
// Whether the hook's file asks for failing writes now.
bool DiskFullHookWritesFail();

}  // namespace tevrin::chain::statedomaindb
