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

std::string failure_text(const std::string &name, int error_number) {
    return name + ": " +
           (error_number != 0 ? std::generic_category().message(error_number) : "a write failed");
}

AtomicFile::AtomicFile(std::string path)
    : path_(std::move(path)), temporary_(temporary_name(path_)) {
    remove_stale_temporaries(std::filesystem::path(path_).parent_path().string());
    errno = 0;
    file_ = std::fopen(temporary_.c_str(), "wb");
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
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<size_t>(n > 0 ? n : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    write(std::string_view(text.data(), text.size() - 1));
}

void AtomicFile::flush() {
    errno = 0;
    if (file_ == nullptr || std::fflush(file_) != 0 || std::ferror(file_))
        throw OutputError("cannot write " + failure_text(path_, write_errno(errno)));
}

void AtomicFile::commit() {
    flush();
    errno = 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) {
        const int reason = write_errno(errno);
        discard();
        throw OutputError("cannot write " + failure_text(path_, reason));
    }
    std::string error;
    if (!platform::replace_file(temporary_, path_, error)) {
        discard();
        throw OutputError("cannot write " + path_ + ": " + error);
    }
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
