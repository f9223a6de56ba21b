#pragma once
// What a stranger plants where a program expects a file of its own: a link to a file elsewhere,
// a link that leads nowhere yet, a FIFO nobody reads, a socket, or a character device that
// swallows what is written into it (as /dev/null does, so a write through it harms nothing; only
// root may make one). And the way to run a step that must not wait on such a FIFO.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace planted {

enum class Node { LinkToFile, DanglingLink, Fifo, Socket, Device };

// The file type lstat sees of what Plant makes.
inline mode_t TypeOf(Node kind) {
    switch (kind) {
    case Node::LinkToFile:
    case Node::DanglingLink: return S_IFLNK;
    case Node::Fifo: return S_IFIFO;
    case Node::Socket: return S_IFSOCK;
    case Node::Device: return S_IFCHR;
    }
    return 0;
}

// Whether this process may make it: a device needs root.
inline bool CanPlant(Node kind) { return kind != Node::Device || ::geteuid() == 0; }

// Makes kind at the path at. target: the file elsewhere a link names (a dangling link names
// target + ".made", which nothing makes). False when it could not be made.
inline bool Plant(Node kind, const std::string& at, const std::string& target = {}) {
    switch (kind) {
    case Node::LinkToFile: return ::symlink(target.c_str(), at.c_str()) == 0;
    case Node::DanglingLink: return ::symlink((target + ".made").c_str(), at.c_str()) == 0;
    case Node::Fifo: return ::mkfifo(at.c_str(), 0600) == 0;
    case Node::Device: return ::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case Node::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (at.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, at.c_str(), at.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound =
            fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd);
        return bound;
    }
    }
    return false;
}

// The file type of what stands at path (0 when nothing does); a link is not followed.
inline mode_t TypeAt(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Runs step, which must not wait on the FIFO at fifo: when it still runs after five seconds, the
// case fails (naming what) and the FIFO is opened at both ends to let it through: a reader waiting
// for a writer then reads the end, and a writer waiting for a reader goes on, what it writes read
// and dropped, however much that is (a whole track outgrows the pipe's buffer). A step still
// running ten seconds later waits on something else: the test program ends there, saying so,
// rather than hang until the test runner's limit. step's result.
template <class Step>
auto WithoutWaiting(Step&& step, const std::string& fifo, const std::string& what) {
    auto done = std::async(std::launch::async, std::forward<Step>(step));
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << what << ": waits on the FIFO at " << fifo;
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        std::atomic<bool> stop{false};
        std::thread drain([&] {
            char buffer[4096];
            while (reader >= 0 && !stop) {
                if (::read(reader, buffer, sizeof buffer) <= 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const bool ended = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        stop = true;
        drain.join();
        if (reader >= 0) ::close(reader);
        if (!ended) {
            std::fprintf(stderr, "%s: still waiting 15 s after it began, FIFO %s drained: ended here\n",
                         what.c_str(), fifo.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    return done.get();
}

}  // namespace planted
