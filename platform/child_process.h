#pragma once
// Programs a tool starts and talks to: started from an argument vector (never through a shell),
// standard input from a file or a pipe the tool writes, output to files; a connection to a TCP
// port on the loopback address; a private directory for temporary files. Every object ends
// what it started when it goes: a program still running is killed and reaped, a connection
// closed, the directory removed with its files.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kf::platform {

struct ProgramSetup {
    std::vector<std::string> argv; // argv[0] looked up on the search path
    std::string input_path;        // standard input from this file; empty: see pipe_input
    bool pipe_input = false;       // standard input from a pipe written with write_input
    std::string output_path;       // standard output to this file; empty: discarded
    std::string error_path;        // standard error to this file; empty: discarded
};

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // False and the reason when the program cannot be started on this platform or at all.
    bool start(const ProgramSetup &setup, std::string &error);
    // Writes all bytes to the input pipe; false when the program no longer reads it.
    bool write_input(const void *data, size_t length, std::string &error);
    void close_input();
    // Waits at most `seconds` for the program to end; true when it has.
    bool wait(double seconds);
    bool running() const;
    // The exit status once ended; -1 when it was ended by a signal.
    int exit_status() const;
    void kill();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A TCP connection to 127.0.0.1.
class LoopbackConnection {
public:
    LoopbackConnection();
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection &) = delete;
    LoopbackConnection &operator=(const LoopbackConnection &) = delete;

    bool connect(int port, std::string &error);
    // Appends what arrives within `milliseconds` to `bytes`; false once the peer has closed
    // the connection (what came before is appended).
    bool receive(std::vector<unsigned char> &bytes, int milliseconds);

private:
    int socket_ = -1;
};

// A TCP port from `low` to `high` that nothing was bound to a moment ago, tried from a place
// that differs from call to call; 0 and the reason if none.
int free_tcp_port(int low, int high, std::string &error);

// A new directory under the system's temporary directory, removed with its files (not its
// subdirectories) by the destructor.
class TempDirectory {
public:
    TempDirectory() = default;
    ~TempDirectory();
    TempDirectory(const TempDirectory &) = delete;
    TempDirectory &operator=(const TempDirectory &) = delete;

    bool create(const std::string &prefix, std::string &error);
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace kf::platform
