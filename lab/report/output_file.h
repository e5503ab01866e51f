#pragma once
// Output that never fails silently and never leaves a file that looks complete.
//
// OutputError: a write failed; its text names the file and gives the reason. kisslab turns it
// into exit code 1.
// AtomicFile: a result file written under a temporary name beside its final one (".NAME.PID-N.tmp")
// and renamed over the final name by commit(). Destroyed without commit() (an error, an
// interrupt), it removes the temporary file, so a reader never sees a half-written result; those
// of a process that died are removed when the next AtomicFile is made in their directory.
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

class AtomicFile {
public:
    // Creates the temporary file in the directory of `path`; throws OutputError when it cannot.
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    const std::string &path() const { return path_; }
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
    std::string temporary_;
    std::FILE *file_ = nullptr;
};

// Writes to an open stream named `name` in messages ("standard output"); throws OutputError.
void write_stream(std::FILE *stream, std::string_view text, const char *name);
// Flushes a stream that was written with stdio calls and throws OutputError when any write to it
// failed.
void check_stream(std::FILE *stream, const char *name);

} // namespace kf::lab
