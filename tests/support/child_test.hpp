// Runs one (usually disabled) test of the running test program in a child process, for tests that
// need a process to die or exit on its own: the child gets the parent's environment plus the given
// variables and writes its output to a log file. Called from the test's own thread.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tevrin::testing {

// Starts the child with the parent's current environment and does not wait for it: its process id, or
// -1 when it could not be started.
inline pid_t StartChildTest(const std::string& test_name, const std::string& log) {
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + test_name,
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The wait status of the child (see WIFEXITED, WIFSIGNALED), or -1 when it could not be started.
inline int RunChildTest(const std::string& test_name,
                        const std::vector<std::pair<std::string, std::string>>& env, const std::string& log) {
    for (const auto& [name, value] : env) {
        if (::setenv(name.c_str(), value.c_str(), 1) != 0) return -1;
    }
    const pid_t pid = StartChildTest(test_name, log);
    for (const auto& entry : env) ::unsetenv(entry.first.c_str());
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tevrin::testing
