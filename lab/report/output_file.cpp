/*
 * Writes output so that a failure reaches the caller as an OutputError. AtomicFile settles at
 * construction where the bytes go: temporary_ names a file beside the target, or is empty when the
 * target itself is open, and commit and discard go by that. write and print fill the stdio buffer,
 * commit flushes, closes and renames, and the destructor discards what was not committed. errno is
 * set to 0 before stdio calls, so that a failure that sets none is not blamed on an older error.
 */
#include "lab/report/output_file.h"

#include "host_system.h"
#include "lab/report/stale_temporaries.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kf::lab {
namespace {

std::string temporary_name(const std::string &path) {
    // The serial keeps apart the temporaries of one process, also across threads, and the process
    // id those of different processes. The name lies in the target's directory so that the rename
    // stays on one file system.
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path final_path(path);
    std::string name(1, '.');
    name.append(final_path.filename().string())
        .append(".")
        .append(std::to_string(platform::process_id()))
        .append("-")
        .append(std::to_string(serial++))
        .append(".tmp");
    return (final_path.parent_path() / name).string();
}

// The reason of a failed stdio write; 0 where the stream failed earlier without saying why.
int write_errno(int saved) {
    return saved;
}

} // namespace

std::string output_target(const std::string &path) {
    namespace fs = std::filesystem;
    fs::path target(path);
    // As many links as the kernel follows in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)))
            break;
        const fs::path link = fs::read_symlink(target, ec);
        if (ec)
            break;
        // A relative link counts from the directory that holds it: out/last.csv pointing to
        // run1.csv leads to out/run1.csv.
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target.string();
}

bool written_by_rename(const std::string &target) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(target, ec);
    return std::filesystem::is_regular_file(status) ||
           status.type() == std::filesystem::file_type::not_found;
}

std::string failure_text(const std::string &name, int error_number) {
    return name + ": " +
           (error_number != 0 ? std::generic_category().message(error_number) : "a write failed");
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)), target_(output_target(path_)) {
    if (written_by_rename(target_)) {
        temporary_ = temporary_name(target_);
        remove_stale_temporaries(std::filesystem::path(target_).parent_path().string());
    }
    errno = 0;
    file_ = std::fopen((temporary_.empty() ? target_ : temporary_).c_str(), "wb");
    // A file the user may write, in a directory where they may not create one: written in place.
    std::error_code ec;
    if (file_ == nullptr && errno == EACCES && !temporary_.empty() &&
        std::filesystem::exists(target_, ec)) {
        // Cleared so that commit renames nothing and discard removes nothing. Opening with "wb"
        // empties the existing file at once.
        temporary_.clear();
        errno = 0;
        file_ = std::fopen(target_.c_str(), "wb");
    }
    if (file_ == nullptr)
        throw OutputError("cannot write " + failure_text(path_, write_errno(errno)));
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::write(std::string_view text) {
    if (file_ == nullptr)
        throw OutputError("cannot write " + path_ + ": the file is closed");
    if (text.empty())
        return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        throw OutputError("cannot write " + failure_text(path_, write_errno(errno)));
}

void AtomicFile::print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first vsnprintf only measures and uses up its argument list, hence the copy. The buffer
    // has one byte more for the terminating zero, which is not written out.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<size_t>(n > 0 ? n : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    write(std::string_view(text.data(), text.size() - 1));
}

void AtomicFile::flush() {
    errno = 0;
    // ferror also reports a write that failed earlier; errno may then be 0, and the text says only
    // that a write failed.
    if (file_ == nullptr || std::fflush(file_) != 0 || std::ferror(file_))
        throw OutputError("cannot write " + failure_text(path_, write_errno(errno)));
}

void AtomicFile::commit() {
    flush();
    errno = 0;
    const int closed = std::fclose(file_);
    // A stream is gone after fclose even when that fails. The null pointer keeps discard from
    // closing it twice and makes later writes throw.
    file_ = nullptr;
    if (closed != 0) {
        // Read before discard, whose calls may change errno.
        const int reason = write_errno(errno);
        discard();
        throw OutputError("cannot write " + failure_text(path_, reason));
    }
    if (temporary_.empty())
        return;
    std::string error;
    if (!platform::replace_file(temporary_, target_, error)) {
        discard();
        throw OutputError("cannot write " + path_ + ": " + error);
    }
    // The file now has its final name, so the destructor has nothing left to remove.
    temporary_.clear();
}

void AtomicFile::discard() noexcept {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
}

void write_stream(std::FILE *stream, std::string_view text, const char *name) {
    if (text.empty())
        return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        throw OutputError("cannot write " + failure_text(name, write_errno(errno)));
}

void check_stream(std::FILE *stream, const char *name) {
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream))
        throw OutputError("cannot write " + failure_text(name, write_errno(errno)));
}

} // namespace kf::lab
