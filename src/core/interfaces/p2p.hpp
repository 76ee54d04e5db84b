// The interfaces through which the peer network, the node backend and the data handlers meet.
// Implemented by the peer network (P2P, Peer) and the backend; called from connection reader tasks,
// the upkeep loop and the backend loop, so every implementation is thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::interfaces {

class BlockChain;

// Knowledge kinds of the duplicate suppression.
inline constexpr std::string_view kKnowledgeBlock = "block";
inline constexpr std::string_view kKnowledgeTx = "tx";

// One connected peer.
class P2PMsgPeer {
public:
    virtual ~P2PMsgPeer() = default;
    // Records that the peer knows an item; true when it was new.
    virtual bool AddKnowledge(std::string_view kind, std::string_view key) = 0;
    virtual bool CheckKnowledge(std::string_view kind, std::string_view key) const = 0;
    // The peer's name for messages.
    virtual std::string Describe() const = 0;
    virtual void Disconnect() = 0;
    // Sends one data message; fails when the connection is gone or the send times out.
    [[nodiscard]] virtual sys::Error SendDataMsg(uint16_t type, sys::ByteView body) = 0;
};

using PeerPtr = std::shared_ptr<P2PMsgPeer>;

class P2PMsgCommunicator {
public:
    virtual ~P2PMsgCommunicator() = default;
    // Sends to every connected peer not yet known to have the item (kind, key), and marks it known.
    virtual void BroadcastDataMessageToUnawarePeers(uint16_t type, sys::ByteView body, std::string_view kind,
                                                    std::string_view key) = 0;
    // One connected peer, a public one when possible; null when there is none.
    virtual PeerPtr FindAnyOnePeerBetterBePublic() = 0;
    virtual std::vector<PeerPtr> GetAllPeers() = 0;
    virtual int64_t PeerLen() = 0;
};

class P2PMsgDataHandler {
public:
    virtual ~P2PMsgDataHandler() = default;
    virtual void OnConnected(P2PMsgCommunicator& msghandler, const PeerPtr& peer) = 0;
    virtual void OnDisconnected(const PeerPtr& peer) = 0;
    virtual void OnMsgData(P2PMsgCommunicator& msghandler, const PeerPtr& peer, uint16_t type,
                           sys::ByteView body) = 0;
};

class P2PManager {
public:
    virtual ~P2PManager() = default;
    // Records an item the node itself has seen; true when new.
    virtual bool AddKnowledge(std::string_view kind, std::string_view key) = 0;
    virtual bool CheckKnowledge(std::string_view kind, std::string_view key) const = 0;
    virtual bool GetConfigOfBootNodeFastSync() const = 0;
    virtual void SetMsgHandler(P2PMsgDataHandler* handler) = 0;  // never called; the handler comes with the config
    [[nodiscard]] virtual sys::Error Start() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // One line describing the connected peers.
    virtual std::string AllPeersDescribe() = 0;
    virtual interfaces::BlockChain& BlockChain() = 0;
};

}  // namespace tevrin::core::interfaces
