/*
 * Stands in for the peer network by recording instead of sending. A broadcast takes a copy of the
 * peer list, marks the message as known on each peer and sends only to those that did not know it;
 * the peer then stores the message for the test to inspect. Each object has its own mutex, and the
 * communicator releases its lock before it calls into a peer.
 */
#include "support/fake_network.hpp"

#include <algorithm>

namespace tevrin::testing {

namespace {

// The slash keeps ("ab", "c") and ("a", "bc") apart as "ab/c" and "a/bc", provided the kinds
// themselves hold no slash.
std::string Joined(std::string_view kind, std::string_view key) {
    return std::string(kind) + "/" + std::string(key);
}

}  // namespace

// Testing and recording are one step under the lock, so of several threads adding the same key
// just one gets true.
bool FakePeer::AddKnowledge(std::string_view kind, std::string_view key) {
    std::lock_guard lock(mu_);
    return knowledge_.insert(Joined(kind, key)).second;
}

bool FakePeer::CheckKnowledge(std::string_view kind, std::string_view key) const {
    std::lock_guard lock(mu_);
    return knowledge_.count(Joined(kind, key)) != 0;
}

void FakePeer::Disconnect() {
    std::lock_guard lock(mu_);
    disconnected_ = true;
}

core::sys::Error FakePeer::SendDataMsg(uint16_t type, core::sys::ByteView body) {
    std::lock_guard lock(mu_);
    // A refused message is not recorded. FailSends can be switched off again, but nothing clears
    // disconnected_.
    if (disconnected_ || fail_sends_) return core::sys::Error("peer is gone");
    // The body is only a view of the caller's bytes, so the record takes its own copy.
    sent_.push_back(SentMsg{type, core::sys::Bytes(body.begin(), body.end())});
    return core::sys::Error();
}

std::vector<SentMsg> FakePeer::Sent() const {
    std::lock_guard lock(mu_);
    return sent_;
}

std::vector<SentMsg> FakePeer::SentOfType(uint16_t type) const {
    std::lock_guard lock(mu_);
    std::vector<SentMsg> out;
    std::copy_if(sent_.begin(), sent_.end(), std::back_inserter(out),
                 [type](const SentMsg& m) { return m.type == type; });
    return out;
}

void FakePeer::ClearSent() {
    std::lock_guard lock(mu_);
    sent_.clear();
}

bool FakePeer::Disconnected() const {
    std::lock_guard lock(mu_);
    return disconnected_;
}

void FakePeer::FailSends(bool fail) {
    std::lock_guard lock(mu_);
    fail_sends_ = fail;
}

void FakeCommunicator::Add(std::shared_ptr<FakePeer> peer) {
    std::lock_guard lock(mu_);
    peers_.push_back(std::move(peer));
}

// The peer is held apart from the list: setting it neither adds it to GetAllPeers nor counts it in
// PeerLen.
void FakeCommunicator::SetBetterPeer(std::shared_ptr<FakePeer> peer) {
    std::lock_guard lock(mu_);
    better_ = std::move(peer);
}

void FakeCommunicator::BroadcastDataMessageToUnawarePeers(uint16_t type, core::sys::ByteView body,
                                                          std::string_view kind, std::string_view key) {
    // GetAllPeers takes mu_ itself, so holding the lock here would deadlock.
    for (const auto& peer : GetAllPeers()) {
        // The key is marked before the send and stays marked if the send fails, so repeating the
        // broadcast skips this peer. The dropped error lets the loop go on to the remaining peers.
        if (peer->AddKnowledge(kind, key)) (void)peer->SendDataMsg(type, body);
    }
}

core::interfaces::PeerPtr FakeCommunicator::FindAnyOnePeerBetterBePublic() {
    std::lock_guard lock(mu_);
    return better_;
}

std::vector<core::interfaces::PeerPtr> FakeCommunicator::GetAllPeers() {
    std::lock_guard lock(mu_);
    return {peers_.begin(), peers_.end()};
}

int64_t FakeCommunicator::PeerLen() {
    std::lock_guard lock(mu_);
    return static_cast<int64_t>(peers_.size());
}

bool FakeNode::AddKnowledge(std::string_view kind, std::string_view key) {
    std::lock_guard lock(mu_);
    return knowledge_.insert(Joined(kind, key)).second;
}

bool FakeNode::CheckKnowledge(std::string_view kind, std::string_view key) const {
    std::lock_guard lock(mu_);
    return knowledge_.count(Joined(kind, key)) != 0;
}

bool FakeNode::GetConfigOfBootNodeFastSync() const {
    std::lock_guard lock(mu_);
    return fast_sync_;
}

void FakeNode::SetFastSync(bool on) {
    std::lock_guard lock(mu_);
    fast_sync_ = on;
}

}  // namespace tevrin::testing
