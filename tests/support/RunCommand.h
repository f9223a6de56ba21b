#pragma once
// Runs a shell command line (stderr dropped) and keeps what it wrote on stdout and its exit
// status: -1 when it could not start or did not end normally.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct CommandResult {
    int status = -1;
    std::string out;
};

// Runs commandLine with the redirection appended and collects its stdout.
inline CommandResult RunRedirected(const std::string& commandLine, const char* redirect) {
    CommandResult r;
    const std::string cmd = commandLine + redirect;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline CommandResult RunCommand(const std::string& commandLine) {
    return RunRedirected(commandLine, " 2>/dev/null");
}

// The same with stderr kept: both streams in out, in the order written.
inline CommandResult RunCommandWithStderr(const std::string& commandLine) {
    return RunRedirected(commandLine, " 2>&1");
}

}  // namespace
