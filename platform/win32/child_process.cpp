// Software modems run as programs the lab starts and talks to; this build does not start them.
#include "child_process.h"

namespace kf::platform {
namespace {

// The one reason given by every call here that takes an error string.
const char *const UNAVAILABLE = "the software-modem channels run on the native Linux build only";

} // namespace

// Empty, yet it must be defined before the constructor, since make_unique needs the complete type.
struct ChildProcess::State {};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}
ChildProcess::~ChildProcess() = default;

bool ChildProcess::start(const ProgramSetup &, std::string &error) {
    error = UNAVAILABLE;
    return false;
}
bool ChildProcess::write_input(const void *, size_t, std::string &error) {
    error = UNAVAILABLE;
    return false;
}
void ChildProcess::close_input() {}
// With no child there is nothing to wait for, so this returns true at once, whatever the time
// given, in keeping with running() being false.
bool ChildProcess::wait(double) {
    return true;
}
bool ChildProcess::running() const {
    return false;
}
int ChildProcess::exit_status() const {
    return -1;
}
void ChildProcess::kill() {}

LoopbackConnection::LoopbackConnection() = default;
LoopbackConnection::~LoopbackConnection() = default;
bool LoopbackConnection::connect(int, std::string &error) {
    error = UNAVAILABLE;
    return false;
}
// There is no error string to fill: the caller learns of the failure from the result alone, and
// the buffer is left as it was.
bool LoopbackConnection::receive(std::vector<unsigned char> &, int) {
    return false;
}

// 0 marks the failure, as it is no port one can connect to.
int free_tcp_port(int, int, std::string &error) {
    error = UNAVAILABLE;
    return 0;
}

TempDirectory::~TempDirectory() = default;
bool TempDirectory::create(const std::string &, std::string &error) {
    error = UNAVAILABLE;
    return false;
}

} // namespace kf::platform
