#pragma once
// Starting the real game program from the tests: in a folder of its own, with the given
// environment, and killed when it runs past its time.
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kvrtest {

using Env = std::map<std::string, std::string>;

struct SpawnOptions {
    bool inheritEnvironment = true;  // start from the test's own environment
    std::string stderrPath;          // where the program's stderr goes; empty: the test's
    // Runs in the new process, in dir, just before the program starts in it (with its process
    // id, which getpid() answers): what a test plants at names the program derives from its id.
    std::function<void()> inChild;
};

// Starts the program in `dir` with `args` and the variables of `env` (over the test's own
// environment unless told otherwise). Returns its process id.
inline pid_t SpawnKvr(const std::string& dir, const std::vector<std::string>& args, const Env& env,
                      const SpawnOptions& options = {}) {
    Env all;
    if (options.inheritEnvironment) {
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            const size_t eq = kv.find('=');
            if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
    }
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : all) envStrings.push_back(k + "=" + v);
    std::vector<std::string> argStrings = {SKARVEL_KVR};
    argStrings.insert(argStrings.end(), args.begin(), args.end());

    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv, envp;
        for (auto& s : argStrings) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (!options.stderrPath.empty() && !std::freopen(options.stderrPath.c_str(), "w", stderr)) _exit(126);
        if (options.inChild) options.inChild();
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// The exit status (128 + signal when a signal ended it), or -1 when the program had to be
// killed after `seconds`.
inline int WaitForExit(pid_t pid, int seconds = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int RunKvr(const std::string& dir, const std::vector<std::string>& args, const Env& env,
                  const SpawnOptions& options = {}) {
    return WaitForExit(SpawnKvr(dir, args, env, options));
}

}  // namespace kvrtest
