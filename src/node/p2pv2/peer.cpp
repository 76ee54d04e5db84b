#include "node/p2pv2/peer.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/sys/output.hpp"
#include "node/p2pv2/frame.hpp"
#include "node/p2pv2/p2p.hpp"

namespace tevrin::node::p2pv2 {

namespace sys = core::sys;
namespace net = core::sys::net;

bool KnowledgeMap::Add(std::string_view kind, std::string_view key) {
    std::shared_ptr<sys::LimitedSet> set;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& slot = sets_[std::string(kind)];
        if (!slot) slot = std::make_shared<sys::LimitedSet>(set_max_);
        // The copied pointer keeps the set alive, so the set itself is used after the map's lock
        // is released.
        set = slot;
    }
    return set->Add(std::string(key));
}

bool KnowledgeMap::Check(std::string_view kind, std::string_view key) const {
    std::shared_ptr<sys::LimitedSet> set;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Uses find rather than operator[], so asking about an unknown kind does not create a set
        // for it.
        auto it = sets_.find(std::string(kind));
        if (it == sets_.end()) return false;
        set = it->second;
    }
    return set->Contains(std::string(key));
}

std::string PrintableName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // Unsigned, because where char is signed a byte from 0x80 up would be negative and count
        // as below 0x20.
        auto c = static_cast<uint8_t>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            // A line feed between a and b gives a\x0ab.
            out += fmt::format("\\x{:02x}", c);
        } else if (c == 0xC2 && i + 1 < name.size() && static_cast<uint8_t>(name[i + 1]) >= 0x80 &&
                   static_cast<uint8_t>(name[i + 1]) <= 0x9F) {
            out += fmt::format("\\x{:02x}\\x{:02x}", c, static_cast<uint8_t>(name[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

Peer::Peer(P2P* communicator, core::interfaces::P2PMsgDataHandler* handler)
    : communicator_(communicator),
      handler_(handler),
      create_time_(net::Clock::now()),
      active_time_(create_time_.time_since_epoch().count()),
      knowledge_(std::make_shared<KnowledgeMap>(communicator->Config().Tuning.KnowledgeSetMax)) {}

// Copies the pointer under the lock, as ShareKnowledgeOf may swap the map at any moment; a call
// already under way finishes on the old one.
bool Peer::AddKnowledge(std::string_view kind, std::string_view key) {
    std::shared_ptr<KnowledgeMap> map;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        map = knowledge_;
    }
    return map->Add(kind, key);
}

bool Peer::CheckKnowledge(std::string_view kind, std::string_view key) const {
    std::shared_ptr<KnowledgeMap> map;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        map = knowledge_;
    }
    return map->Check(kind, key);
}

// Takes the two locks one after the other, never together, so two peers sharing with each other
// cannot deadlock.
void Peer::ShareKnowledgeOf(const Peer& other) {
    std::shared_ptr<KnowledgeMap> map;
    {
        std::lock_guard<std::mutex> lock(other.mutex_);
        map = other.knowledge_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    knowledge_ = std::move(map);
}

std::string Peer::Describe() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = PrintableName(name_);
    if (public_) text += "(" + public_->ToString() + ")";
    return text;
}

std::string Peer::AddressPart() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return public_ ? " (" + public_->ToString() + ")" : std::string();
}

void Peer::Disconnect() {
    if (net::ConnPtr conn = Conn()) conn->Shutdown();
}

std::shared_ptr<Outbox> Peer::CurrentOutbox() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outbox_;
}

sys::Error Peer::Push(std::shared_ptr<const sys::Bytes> bytes, bool close_after) {
    std::shared_ptr<Outbox> outbox = CurrentOutbox();
    if (!outbox) return sys::Error("conn is nil");
    sys::Error err = outbox->Push(std::move(bytes), close_after);
    if (err) Disconnect();  // it does not keep up with what it is sent
    return err;
}

void Peer::CloseOutbox() {
    if (std::shared_ptr<Outbox> outbox = CurrentOutbox()) outbox->Close();
}

sys::Error Peer::SendFrame(uint8_t type, sys::ByteView payload) {
    return Push(std::make_shared<const sys::Bytes>(EncodeFrame(type, payload)), false);
}

sys::Error Peer::SendDataMsg(uint16_t type, sys::ByteView body) {
    return Push(std::make_shared<const sys::Bytes>(EncodeDataFrame(type, body)), false);
}

sys::Error Peer::SendUnawareMsg(uint16_t type, sys::ByteView body, std::string_view kind,
                                std::string_view key) {
    // A key already recorded returns an empty error, so the caller sees success although nothing
    // was sent.
    if (!AddKnowledge(kind, key)) return sys::Error();
    return SendDataMsg(type, body);
}

void Peer::QueueFrame(std::shared_ptr<const sys::Bytes> frame) { (void)Push(std::move(frame), false); }

void Peer::SendLastAndClose(sys::Bytes bytes) {
    (void)Push(std::make_shared<const sys::Bytes>(std::move(bytes)), true);
}

bool Peer::TakeIdentity(const PeerID& id, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Test and set share one lock, so of two concurrent introductions just one succeeds.
    if (has_id_) return false;
    has_id_ = true;
    id_ = id;
    name_ = name;
    return true;
}

bool Peer::HasID() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return has_id_;
}

PeerID Peer::ID() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return id_;
}

std::string Peer::Name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

std::optional<net::TcpAddr> Peer::PublicIpPort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return public_;
}

void Peer::SetPublicIpPort(const net::TcpAddr& addr) {
    std::lock_guard<std::mutex> lock(mutex_);
    public_ = addr;
}

void Peer::AttachConn(uint64_t connid, net::ConnPtr conn) {
    const P2PTuning& tuning = communicator_->Config().Tuning;
    auto outbox = std::make_shared<Outbox>(conn, tuning.MaxQueuedSendBytes, tuning.SendTimeout);
    std::lock_guard<std::mutex> lock(mutex_);
    conn_ = std::move(conn);
    outbox_ = std::move(outbox);
    connid_.store(connid, std::memory_order_release);
}

net::ConnPtr Peer::Conn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return conn_;
}

net::Clock::time_point Peer::ActiveTime() const {
    return net::Clock::time_point(net::Clock::duration(active_time_.load(std::memory_order_relaxed)));
}

void Peer::Touch() {
    active_time_.store(net::Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void Peer::NotifyConnect() {
    std::lock_guard<std::mutex> lock(notify_mutex_);
    // Shares notify_mutex_ with NotifyClose, so a connect cannot be announced once the close has
    // been reported.
    if (RemoveImmediately.load() || close_notified_) return;
    std::string head = "[Peer] " + PrintableName(Name()) + AddressPart();
    if (RemoveReplacing.load()) {
        sys::PrintLine(head + " connect update.");
    } else {
        // Runs with notify_mutex_ held, so the handler must not trigger a notification of this
        // same peer on its own thread.
        if (handler_ != nullptr) handler_->OnConnected(*communicator_, shared_from_this());
        sys::PrintLine(head + " id:" + sys::ToHex(sys::AsBytes(ID())) + " connect.");
    }
    // While this flag is set NotifyClose stays silent; clearing it lets the later end of the
    // connection be reported.
    RemoveReplacing.store(false);
}

void Peer::NotifyClose() {
    std::lock_guard<std::mutex> lock(notify_mutex_);
    if (RemoveImmediately.load() || RemoveReplacing.load() || close_notified_) return;
    // Set before the handler call, so the disconnection is reported at most once.
    close_notified_ = true;
    std::string reason;
    // If both flags are set, overtime is the reason given.
    if (RemoveActiveOvertime.load()) {
        reason = " active overtime";
    } else if (RemoveFarawayClose.load()) {
        reason = " topology faraway";
    }
    sys::PrintLine("[Peer] " + PrintableName(Name()) + AddressPart() + reason + " disconnect.");
    if (handler_ != nullptr) handler_->OnDisconnected(shared_from_this());
}

}  // namespace tevrin::node::p2pv2
