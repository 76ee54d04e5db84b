// Fakes of the peer network for the message handlers' tests: a peer that records what is sent to it,
// a communicator over a list of such peers, and the node's own knowledge. Built by tests; every member
// is guarded, so handlers on other threads may use them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/interfaces/p2p.hpp"
#include "core/sys/bytes.hpp"

namespace tevrin::testing {

struct SentMsg {
    uint16_t type = 0;
    core::sys::Bytes body;
};

class FakePeer : public core::interfaces::P2PMsgPeer {
  public:
    explicit FakePeer(std::string name = "peer") : name_(std::move(name)) {}

    bool AddKnowledge(std::string_view kind, std::string_view key) override;
    bool CheckKnowledge(std::string_view kind, std::string_view key) const override;
    std::string Describe() const override { return name_; }
    void Disconnect() override;
    // Records the message; fails once disconnected or while sends are set to fail.
    [[nodiscard]] core::sys::Error SendDataMsg(uint16_t type, core::sys::ByteView body) override;

    std::vector<SentMsg> Sent() const;
    // The sent messages of one type.
    std::vector<SentMsg> SentOfType(uint16_t type) const;
    void ClearSent();
    bool Disconnected() const;
    void FailSends(bool fail);

  private:
    const std::string name_;
    mutable std::mutex mu_;  // guards everything below
    std::vector<SentMsg> sent_;
    std::set<std::string> knowledge_;  // kind + "/" + key
    bool disconnected_ = false;
    bool fail_sends_ = false;
};

class FakeCommunicator : public core::interfaces::P2PMsgCommunicator {
  public:
    void Add(std::shared_ptr<FakePeer> peer);
    // The peer FindAnyOnePeerBetterBePublic gives; none by default.
    void SetBetterPeer(std::shared_ptr<FakePeer> peer);

    void BroadcastDataMessageToUnawarePeers(uint16_t type, core::sys::ByteView body, std::string_view kind,
                                            std::string_view key) override;
    core::interfaces::PeerPtr FindAnyOnePeerBetterBePublic() override;
    std::vector<core::interfaces::PeerPtr> GetAllPeers() override;
    int64_t PeerLen() override;

  private:
    mutable std::mutex mu_;  // guards peers_, better_
    std::vector<std::shared_ptr<FakePeer>> peers_;
    std::shared_ptr<FakePeer> better_;
};

class FakeNode : public core::interfaces::P2PManager {
  public:
    bool AddKnowledge(std::string_view kind, std::string_view key) override;
    bool CheckKnowledge(std::string_view kind, std::string_view key) const override;
    bool GetConfigOfBootNodeFastSync() const override;
    void SetMsgHandler(core::interfaces::P2PMsgDataHandler*) override {}
    [[nodiscard]] core::sys::Error Start() override { return core::sys::Error(); }

    void SetFastSync(bool on);

  private:
    mutable std::mutex mu_;  // guards knowledge_, fast_sync_
    std::set<std::string> knowledge_;
    bool fast_sync_ = false;
};

}  // namespace tevrin::testing
