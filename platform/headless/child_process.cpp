/*
 * Runs child programs through posix_spawnp and provides loopback connections, a port search and
 * temporary directories. A successful start records the child's pid and the write end of its input
 * pipe in State; write_input feeds that pipe and close_input ends the program's input. The waiting
 * and killing methods share the ended flag, set once waitpid is done with the child, so that a pid
 * the system may have reused is not signalled or waited for.
 */
#include "child_process.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace kf::platform {
namespace {

std::string errno_text(int error_number) {
    return std::generic_category().message(error_number);
}

} // namespace

struct ChildProcess::State {
    pid_t pid = -1;
    int input = -1;
    bool ended = false;
    int status = 0;
};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
    close_input();
    if (running())
        kill();
}

bool ChildProcess::start(const ProgramSetup &setup, std::string &error) {
    if (setup.argv.empty()) {
        error = "no program to start";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (setup.pipe_input) {
        // Close-on-exec keeps both pipe ends out of spawned programs; the copy made by dup2 on
        // descriptor 0 loses the flag and survives. A child holding the write end itself would
        // never see end of input.
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
            error = "cannot make a pipe: " + errno_text(errno);
            posix_spawn_file_actions_destroy(&actions);
            return false;
        }
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    } else {
        posix_spawn_file_actions_addopen(
            &actions, 0, setup.input_path.empty() ? "/dev/null" : setup.input_path.c_str(),
            O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(
        &actions, 1, setup.output_path.empty() ? "/dev/null" : setup.output_path.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(
        &actions, 2, setup.error_path.empty() ? "/dev/null" : setup.error_path.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers refer to the strings in setup, which stay alive through the spawn call; the
    // list must end with a null pointer.
    std::vector<char *> args;
    for (const auto &arg : setup.argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its copy of the read end. While it stayed open, writing after the
    // program's exit would fill the pipe and block instead of failing.
    if (pipe_fds[0] >= 0)
        ::close(pipe_fds[0]);
    // posix_spawnp returns the error number itself, so the text comes from rc and not from errno.
    if (rc != 0) {
        if (pipe_fds[1] >= 0)
            ::close(pipe_fds[1]);
        error = "cannot start " + setup.argv[0] + ": " + errno_text(rc);
        return false;
    }
    *state_ = State{};
    state_->pid = pid;
    // Stays -1 without a pipe, which makes write_input report a closed input.
    state_->input = pipe_fds[1];
    if (setup.pipe_input)
        std::signal(SIGPIPE, SIG_IGN); // a program that stops reading fails the write instead
    return true;
}

bool ChildProcess::write_input(const void *data, size_t length, std::string &error) {
    const auto *p = static_cast<const unsigned char *>(data);
    while (length > 0) {
        if (state_->input < 0) {
            error = "the program's input is closed";
            return false;
        }
        // A pipe may take only part of the data, so the loop advances by what was written and
        // retries after a signal interrupts it.
        const ssize_t n = ::write(state_->input, p, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "cannot write to the program: " + errno_text(errno);
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void ChildProcess::close_input() {
    if (state_->input >= 0) {
        ::close(state_->input);
        state_->input = -1;
    }
}

// Polls every 5 ms without blocking in waitpid. The child is checked before the deadline, so 0
// seconds still makes one check. Returns true at once if nothing was started.
bool ChildProcess::wait(double seconds) {
    if (state_->pid < 0 || state_->ended)
        return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(state_->pid, &status, WNOHANG);
        // An error other than an interruption also counts as ended, since no status can be
        // collected any more; the status is then -1, as for death by a signal.
        if (r == state_->pid || (r < 0 && errno != EINTR)) {
            state_->ended = true;
            state_->status = r == state_->pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ChildProcess::running() const {
    return state_->pid >= 0 && !state_->ended;
}

int ChildProcess::exit_status() const {
    return state_->ended ? state_->status : -1;
}

void ChildProcess::kill() {
    if (!running())
        return;
    ::kill(state_->pid, SIGKILL);
    int status = 0;
    // Blocks until the killed child is reaped, so it does not remain as a zombie.
    while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    state_->ended = true;
    state_->status = -1;
}

LoopbackConnection::LoopbackConnection() = default;

LoopbackConnection::~LoopbackConnection() {
    if (socket_ >= 0)
        ::close(socket_);
}

bool LoopbackConnection::connect(int port, std::string &error) {
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        error = "cannot make a socket: " + errno_text(errno);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        error = "cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + errno_text(errno);
        ::close(socket_);
        socket_ = -1;
        return false;
    }
    return true;
}

bool LoopbackConnection::receive(std::vector<unsigned char> &bytes, int milliseconds) {
    if (socket_ < 0)
        return false;
    pollfd p{socket_, POLLIN, 0};
    const int ready = ::poll(&p, 1, milliseconds);
    // A timeout or an interrupted poll returns true with nothing appended: the connection is still
    // usable. Other poll errors return false.
    if (ready <= 0)
        return ready == 0 || errno == EINTR;
    unsigned char buffer[65536];
    // One call takes at most 65536 bytes and leaves the rest for the next. A result of 0 means the
    // peer has closed.
    const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0)
        return n < 0 && errno == EINTR;
    bytes.insert(bytes.end(), buffer, buffer + n);
    return true;
}

int free_tcp_port(int low, int high, std::string &error) {
    static std::atomic<unsigned> calls{0};
    const unsigned span = static_cast<unsigned>(high - low + 1);
    // Process id, call counter and clock spread the starting points of concurrent searches;
    // unsigned overflow wraps harmlessly.
    const unsigned first =
        static_cast<unsigned>(getpid()) * 7919u + calls.fetch_add(1) * 104729u +
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned i = 0; i < span && i < 1000; ++i) {
        // With low 8000, high 8009 and first 123, span is 10 and the search begins at 8003,
        // wrapping from 8009 to 8000. At most 1000 ports are tried.
        const int port = low + static_cast<int>((first + i) % span);
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) {
            error = "cannot make a socket: " + errno_text(errno);
            return 0;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        // Binding to all interfaces also rejects a port that is in use on just one of them.
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool free =
            ::bind(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(s);
        if (free)
            return port;
    }
    error = "no free TCP port from " + std::to_string(low) + " to " + std::to_string(high);
    return 0;
}

TempDirectory::~TempDirectory() {
    if (path_.empty())
        return;
    if (DIR *dir = ::opendir(path_.c_str())) {
        // The files must go first, because rmdir removes only an empty directory.
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ::unlink(file(name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(path_.c_str());
}

bool TempDirectory::create(const std::string &prefix, std::string &error) {
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the real name. path_ is
    // set only on success, and the destructor does nothing while it is empty.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary directory " + pattern + ": " + errno_text(errno);
        return false;
    }
    path_ = pattern;
    return true;
}

} // namespace kf::platform
