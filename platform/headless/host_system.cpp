/*
 * Process services built on POSIX calls: interrupt handling, child programs, the search path,
 * terminal width and process checks. The only state the functions share is the interrupt flag,
 * which the handler installed by catch_interrupts raises and interrupt_requested polls; nothing
 * here clears it. Calls that report a reason fill the caller's error string, using the system's
 * text for an error number.
 */
#include "host_system.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char **environ;

namespace kf::platform {
namespace {

// Set by the signal handler, read by every thread: lock-free, so safe in a handler.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int) {
    interrupted.store(true, std::memory_order_relaxed);
}

std::string errno_text(int error_number) {
    return std::generic_category().message(error_number);
}

} // namespace

void catch_interrupts() {
    // The flags stay zero, without SA_RESTART, so a blocking call that a signal interrupts fails
    // with EINTR and its caller can look at the flag.
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Ignored signals stay ignored across exec, so programs started by run_program inherit both
    // settings; the two caught signals return to their defaults there.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool interrupt_requested() {
    return interrupted.load(std::memory_order_relaxed);
}

int run_program(const std::vector<std::string> &argv, std::string &error) {
    std::vector<char *> args;
    // The pointers borrow the strings of argv, which must hold at least the program's name.
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // The error number comes back as the result, not in errno.
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        error = "cannot start " + argv[0] + ": " + errno_text(rc);
        return -1;
    }
    int status = 0;
    // An interrupt caught here ends the wait with EINTR; waiting again still collects the child's
    // status and leaves no zombie.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "cannot wait for " + argv[0] + ": " + errno_text(errno);
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        // posix_spawnp reports a program it cannot find as a child that exits with 127.
        if (WEXITSTATUS(status) == 127)
            error = argv[0] + " is not installed or could not be started";
        return WEXITSTATUS(status);
    }
    error = argv[0] + " ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
}

bool program_installed(const std::string &name) {
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0;
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        // An empty entry means the current directory: "/usr/bin::/bin" is tried as "/usr/bin", "."
        // and "/bin".
        const size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        if (dir.empty())
            dir = ".";
        if (access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

int terminal_columns(std::FILE *stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

std::string executable_directory() {
    char buf[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool replace_file(const std::string &from, const std::string &to, std::string &error) {
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = errno_text(errno);
    return false;
}

unsigned long process_id() {
    return static_cast<unsigned long>(getpid());
}

bool process_alive(unsigned long id) {
    const auto pid = static_cast<pid_t>(id);
    // kill takes zero and negative ids as process groups. Converting back catches an id that pid_t
    // cannot hold: 4294967297 would otherwise be tested as process 1.
    if (pid <= 0 || static_cast<unsigned long>(pid) != id)
        return false;
    // Signal 0 delivers nothing and only checks that the process exists; EPERM means it does,
    // under another user.
    return kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace kf::platform
