// A program that runs only the peer network, for the whole-program tests: it loads the INI file named
// by its argument, starts the network with a data handler that prints what reaches it, obeys commands
// on standard input and runs until SIGINT.
// Section [p2ptest] may shorten the network's timers and limits (keys below, times in milliseconds).
// Commands, one per line:
//   broadcast <type> <kind> <key hex> <body hex>   sends a data message to the peers that lack the key
//   tables                                         prints the three tables and the counts
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "core/sys/config.hpp"
#include "core/sys/output.hpp"
#include "node/p2pv2/p2p.hpp"

namespace {

using namespace tevrin;
namespace p2pv2 = tevrin::node::p2pv2;

// Turns each network event into one output line. These lines start with [Stub], while the
// program's command answers and failures start with [Test], so a reader of the output can tell
// them apart.
class PrintingHandler : public core::interfaces::P2PMsgDataHandler {
  public:
    void OnConnected(core::interfaces::P2PMsgCommunicator&, const core::interfaces::PeerPtr& peer) override {
        core::sys::PrintLine("[Stub] connected " + peer->Describe());
    }
    void OnDisconnected(const core::interfaces::PeerPtr& peer) override {
        core::sys::PrintLine("[Stub] disconnected " + peer->Describe());
    }
    void OnMsgData(core::interfaces::P2PMsgCommunicator&, const core::interfaces::PeerPtr& peer,
                   uint16_t type, core::sys::ByteView body) override {
        // Hex keeps a body with arbitrary bytes, line breaks included, on a single line.
        core::sys::Printf("[Stub] data type=%d body=%s from=%s\n", type, core::sys::ToHex(body),
                          peer->Describe());
    }
};

// Each setter passes the field's current value as the default, so an absent key leaves that
// setting as the configuration made it. It has to run before the configuration is moved into the
// node.
void ApplyTestSettings(const core::sys::Inicnf& cnf, p2pv2::P2PTuning& t) {
    const core::sys::IniSection& s = cnf.Section("p2ptest");
    auto ms = [&](const char* key, p2pv2::Duration& field) {
        field = p2pv2::Duration(s.Key(key).MustInt(field.count()));
    };
    auto count = [&](const char* key, size_t& field) { field = s.Key(key).MustUint(field); };
    ms("boot_nodes_tick_ms", t.BootNodesTick);
    ms("ping_tick_ms", t.PingTick);
    ms("idle_drop_tick_ms", t.IdleDropTick);
    ms("find_nodes_tick_ms", t.FindNodesTick);
    ms("ping_quiet_after_ms", t.PingQuietAfter);
    ms("drop_quiet_after_ms", t.DropQuietAfter);
    ms("promote_unfamiliar_after_ms", t.PromoteUnfamiliarAfter);
    ms("first_frame_timeout_ms", t.FirstFrameTimeout);
    ms("introduction_timeout_ms", t.IntroductionTimeout);
    ms("send_timeout_ms", t.SendTimeout);
    count("max_accepted_conns", t.MaxAcceptedConns);
    count("max_conns_per_ip", t.MaxConnsPerIP);
    auto units = [&](const char* key, uint32_t& field) {
        field = static_cast<uint32_t>(s.Key(key).MustUint(field));
    };
    units("frame_budget_burst", t.FrameBudgetBurst);
    units("frame_budget_per_second", t.FrameBudgetPerSecond);
    units("flood_strikes_max", t.FloodStrikesMax);
}

std::string Joined(const std::vector<p2pv2::PeerID>& ids) {
    std::string out;
    // The comma goes in front of every id but the first; an empty table gives an empty string,
    // which prints as `backbone=` with nothing after it.
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + core::sys::ToHex(core::sys::AsBytes(id));
    return out;
}

// Runs one command on the input thread while the network is working. Words are split at
// whitespace, and a blank line is passed over without an answer.
void Command(p2pv2::P2P& node, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "broadcast") {
        unsigned type = 0;
        std::string kind, key_hex, body_hex;
        in >> type >> kind >> key_hex >> body_hex;
        core::sys::Bytes key, body;
        if (!core::sys::FromHex(key_hex, key) || !core::sys::FromHex(body_hex, body)) {
            core::sys::PrintLine("[Test] bad broadcast command");
            return;
        }
        // The key is typed as hex but handed over as raw bytes, the form in which the peers'
        // knowledge is compared.
        node.BroadcastDataMessageToUnawarePeers(static_cast<uint16_t>(type), body, kind,
                                                std::string(key.begin(), key.end()));
        // Says only that the call has returned, not that any peer received the message.
        core::sys::PrintLine("[Test] broadcast done");
    } else if (word == "tables") {
        // The tables and counts come from one view taken here; the public flag is asked for
        // separately, after it.
        p2pv2::P2P::TablesView t = node.Tables();
        core::sys::Printf("[Test] tables backbone=%s ordinary=%s unfamiliar=%s nodes=%d conns=%d public=%d\n",
                          Joined(t.backbone), Joined(t.ordinary), Joined(t.unfamiliar), t.all_nodes_len,
                          t.temporary_conns_len, node.MyselfIsPublicPeer() ? 1 : 0);
    } else if (!word.empty()) {
        core::sys::PrintLine("[Test] unknown command " + word);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering lets a test that reads through a pipe see each line at once; a pipe would
    // otherwise be fully buffered.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    sigset_t wait_set;
    sigemptyset(&wait_set);
    sigaddset(&wait_set, SIGINT);
    sigaddset(&wait_set, SIGTERM);
    // Must come before any thread is started: new threads inherit the mask, and sigwait below
    // needs both signals blocked, or their default action could end the process first.
    pthread_sigmask(SIG_BLOCK, &wait_set, nullptr);
    // Writing to a connection or pipe whose other end has closed then fails with an error instead
    // of killing the process.
    signal(SIGPIPE, SIG_IGN);

    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <config.ini>\n", argv[0]);
        return 2;
    }
    core::sys::Result<core::sys::Inicnf> cnf = core::sys::LoadInicnf(argv[1]);
    if (!cnf.ok()) {
        core::sys::PrintLine("[Test] config: " + cnf.error().text());
        return 2;
    }
    p2pv2::P2PConfig config = p2pv2::NewP2PConfig(*cnf);
    ApplyTestSettings(*cnf, config.Tuning);
    PrintingHandler handler;
    // The configuration keeps a plain pointer to this local object, which stays alive because main
    // does not return once the node exists.
    config.MsgHandler = &handler;
    auto node = p2pv2::NewP2P(std::move(config));
    // A failed start is only reported; the program still takes commands and waits for a signal.
    if (core::sys::Error err = node->Start()) core::sys::PrintLine("[Test] start failed: " + err.text());

    // The thread may sit in getline for as long as input stays open, so it is not joined. End of
    // input ends this thread but not the program.
    std::thread commands([&node] {
        std::string line;
        while (std::getline(std::cin, line)) Command(*node, line);
    });
    commands.detach();  // ends with the process

    int received = 0;
    // A nonzero result means that sigwait failed and took no signal, so the wait is repeated.
    while (sigwait(&wait_set, &received) != 0) {
    }
    core::sys::PrintLine(received == SIGINT ? "Got signal: SIGINT" : "Got signal: SIGTERM");
    std::fflush(stdout);
    // Leaves without running destructors, so the node is not destroyed while the detached thread
    // may still use it. Buffered output might be lost this way, hence the flush just before.
    std::_Exit(0);
}
