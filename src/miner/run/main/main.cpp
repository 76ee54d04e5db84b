// The program's entry: the command line, the banner, start-up, then the wait for an interrupt or a
// termination request. Components that start-up began keep running until the process ends; none is
// stopped or closed.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/sys/output.hpp"
#include "miner/run/main/command_line.hpp"
#include "miner/run/main/start.hpp"

namespace {

// The usual short name, e.g. "SIGINT".
std::string SignalName(int signal) {
    const char* abbrev = sigabbrev_np(signal);
    return abbrev != nullptr ? std::string("SIG") + abbrev : std::to_string(signal);
}

// The name the node was started by, for the usage text.
std::string ProgramName(int argc, char** argv) {
    if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0') return "tevrin-node";
    const std::string path = argv[0];
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The options that answer and end at once: help, version, and a command line the node does not take.
void AnswerOptionOrReturn(const tevrin::miner::run::CommandLine& line, int argc, char** argv) {
    using Action = tevrin::miner::run::CommandLine::Action;
    switch (line.action) {
        case Action::kRun:
            return;
        case Action::kHelp:
            tevrin::core::sys::Print(tevrin::miner::run::UsageText(ProgramName(argc, argv)));
            std::_Exit(0);
        case Action::kVersion:
            tevrin::miner::run::PrintAllVersion();
            std::_Exit(0);
        case Action::kUsageError: {
            std::string text = "unknown option \"" + line.argument + "\"\n\n" +
                               tevrin::miner::run::UsageText(ProgramName(argc, argv));
            text.pop_back();  // the usage text's last line end, which the error line adds
            tevrin::core::sys::PrintErrorLine(text);
            std::_Exit(tevrin::miner::run::kExitUsage);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const tevrin::miner::run::CommandLine command_line = tevrin::miner::run::ParseCommandLine(argc, argv);
    AnswerOptionOrReturn(command_line, argc, argv);

    // Blocked before any thread starts, so every thread inherits the mask and only the wait below takes
    // them. SIGTERM is what service managers send to stop a service.
    sigset_t wait_set;
    sigemptyset(&wait_set);
    sigaddset(&wait_set, SIGINT);
    sigaddset(&wait_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &wait_set, nullptr);
    // Writes to closed sockets must fail with an error, never end the process.
    signal(SIGPIPE, SIG_IGN);

    tevrin::miner::run::PrintAllVersion();
    // Never destroyed: the process ends without closing what start-up began.
    tevrin::miner::run::RunningNode node;
    tevrin::core::sys::Error err = tevrin::miner::run::Start(command_line, node);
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
