// The program's entry: banner, start-up, then the wait for an interrupt.
// Components that start-up began keep running until the process ends; none is stopped or closed.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/sys/output.hpp"
#include "miner/run/main/start.hpp"

namespace {

// The usual short name, e.g. "SIGINT".
std::string SignalName(int signal) {
    const char* abbrev = sigabbrev_np(signal);
    return abbrev != nullptr ? std::string("SIG") + abbrev : std::to_string(signal);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // Blocked before any thread starts, so every thread inherits the mask and only the wait below takes it.
    sigset_t wait_set;
    sigemptyset(&wait_set);
    sigaddset(&wait_set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &wait_set, nullptr);
    // Writes to closed sockets must fail with an error, never end the process.
    signal(SIGPIPE, SIG_IGN);

    tevrin::miner::run::PrintAllVersion();
    // Never destroyed: the process ends without closing what start-up began.
    tevrin::miner::run::RunningNode node;
    tevrin::core::sys::Error err = tevrin::miner::run::Start(argc, argv, node);
    if (err) {
        tevrin::core::sys::PrintLine("\n-------- Tevrin Node Run Failed Error: --------\n");
        tevrin::core::sys::PrintLine(err.text());
        tevrin::core::sys::PrintLine("\n-------- Tevrin Node Run Failed end.   --------\n");
    }

    int received = 0;
    while (sigwait(&wait_set, &received) != 0) {
    }
    tevrin::core::sys::PrintLine("Got signal: " + SignalName(received));
    // A failed start is a failure, even though the process waited for the operator.
    tevrin::core::sys::FinishOutput();
    std::_Exit(err ? 1 : 0);
}
