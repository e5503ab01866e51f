#pragma once
// Output that never fails silently and never leaves a file that looks complete.
//
// OutputError: a write failed; its text names the file and gives the reason. kisslab turns it
// into exit code 1.
// AtomicFile: a result file. A regular file, or a new name, is written under a temporary name
// beside its final one (".NAME.PID-N.tmp") and renamed over the final name by commit(); destroyed
// without commit() (an error, an interrupt), it removes the temporary file, so a reader never sees
// a half-written result; the temporaries of a process that died are removed when the next one is
// made in their directory. Anything else (a FIFO, a device, a terminal) is opened and written
// through, as `cat > PATH` would, and so is a file the user may write in a directory where they
// may not create one. A symbolic link is followed: its target is written or replaced, never the
// link itself.
// check_stream / write_stream: the same checks for standard output and other open streams.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kf::lab {

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "NAME: reason" for the error number (errno) of a failed operation on NAME.
std::string failure_text(const std::string &name, int error_number);

// The name a write to `path` ends at: symbolic links followed, also a dangling one to the name it
// gives; a loop of links is left as it is, for the open to report.
std::string output_target(const std::string &path);
// True when `target` (from output_target) is a regular file or does not exist: it is written by
// rename.
bool written_by_rename(const std::string &target);

class AtomicFile {
public:
    // Creates the temporary file in the directory of the target of `path`, or opens a FIFO or
    // device; throws OutputError when it cannot.
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    const std::string &path() const { return path_; }
    // "" when the target is written through.
    const std::string &temporary_path() const { return temporary_; }

    // Each throws OutputError at the first failure.
    void write(std::string_view text);
    void print(const char *format, ...);
    // Hands what is buffered to the file, so that it is there should the process end.
    void flush();
    // Flushes, closes and renames the file to its final name.
    void commit();
    // Closes and removes the temporary file; never throws.
    void discard() noexcept;

private:
    std::string path_;
    std::string target_;
    std::string temporary_;
    std::FILE *file_ = nullptr;
};

// Writes to an open stream named `name` in messages ("standard output"); throws OutputError.
void write_stream(std::FILE *stream, std::string_view text, const char *name);
// Flushes a stream that was written with stdio calls and throws OutputError when any write to it
// failed.
void check_stream(std::FILE *stream, const char *name);

} // namespace kf::lab
