#include "node/p2pv2/p2p_config.hpp"

#include <array>
#include <cstdlib>
#include <optional>

#include "core/sys/decimal.hpp"
#include "core/sys/output.hpp"
#include "core/sys/path.hpp"
#include "core/sys/random.hpp"
#include "node/p2pv2/node_id.hpp"

namespace tevrin::node::p2pv2 {

P2PConfig NewP2PConfig(core::sys::Inicnf& cnf) {
    P2PConfig config;
    config.Datadir = core::sys::JoinPath(cnf.MustDataDir(), "node");

    if (std::optional<PeerID> stored = ReadIDFromDisk(config.Datadir)) {
        config.ID = *stored;
    } else {
        std::array<uint8_t, kPeerIDSize> fresh{};
        if (core::sys::Error err = core::sys::SecureRandom(fresh)) core::sys::Fatal(err.text());
        config.ID.assign(reinterpret_cast<const char*>(fresh.data()), fresh.size());
        // A failure leaves the node on this ID for this run; the next start makes another.
        (void)SaveIDToDisk(config.Datadir, config.ID);
    }

    const core::sys::IniSection& section = cnf.Section("p2p");
    config.TCPListenPort = section.Key("listen_port").MustPort(kDefaultListenPort);
    std::string name = section.Key("name").MustString("");
    if (!name.empty()) config.Name = name;
    config.BootNodeFastSync = section.Key("boot_node_fast_sync").MustBool(false);
    config.DisableFindNodes = section.Key("disable_find_nodes").MustBool(false);

    if (const char* cap = std::getenv(kTestMaxAcceptedConnsEnv)) {
        std::optional<size_t> value = core::sys::ParseDecimal<size_t>(cap);
        if (value && *value > 0) config.Tuning.MaxAcceptedConns = *value;
    }

    for (const std::string& item : cnf.StringValueList("p2p", "boot_nodes")) {
        core::sys::Result<core::sys::net::TcpAddr> addr = core::sys::net::ResolveTcpAddr(item);
        if (!addr.ok()) {
            core::sys::ExitOnConfigError("[P2P Config Error] " + addr.error().text() + " ([p2p] boot_nodes)");
        }
        config.StaticVnodeAddrs.push_back(*addr);
    }
    return config;
}

}  // namespace tevrin::node::p2pv2
