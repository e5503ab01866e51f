// Reads the version resource of each file back through GetFileVersionInfo, as Windows' file
// properties do, and checks it against the release's version:
//   kfw_version_check <major.minor.patch> <file>...
// Prints one line per file; exits 1 when any file lacks the resource or a field differs.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The trailing %c catches leftovers: "1.2.3" converts three fields and passes, "1.2.3-rc1"
// converts a fourth and "1.2" stops at two, so both fail.
bool parse_version(const char *text, unsigned (&parts)[3]) {
    char tail = 0;
    return std::sscanf(text, "%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &tail) == 3;
}

// Looks in the 040904B0 string table alone; strings stored under another language and code page
// come back empty, just as a missing name does. The value found lies inside the block, so it is
// copied out.
std::string string_value(std::vector<char> &block, const char *name) {
    char *value = nullptr;
    UINT length = 0;
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void **>(&value), &length) ||
        value == nullptr)
        return {};
    // The length reported by VerQueryValueA can include the terminating zero. Kept in the string,
    // it would make every comparison with the expected version fail.
    return std::string(value, strnlen(value, length));
}

// Returns early only when there is no usable resource to read; after that each field is compared,
// so one run reports all the mismatches of a file.
bool check(const char *file, const char *version, const unsigned (&parts)[3]) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (size == 0) {
        std::printf("FAIL: %s: no version resource (error %lu)\n", file, GetLastError());
        return false;
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(file, 0, size, block.data())) {
        std::printf("FAIL: %s: GetFileVersionInfo failed (error %lu)\n", file, GetLastError());
        return false;
    }
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixed_length = 0;
    // The path "\" asks for the fixed, binary part of the resource. Its length and signature are
    // checked before the version fields are read.
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void **>(&fixed), &fixed_length) ||
        fixed == nullptr || fixed_length < sizeof(VS_FIXEDFILEINFO) ||
        fixed->dwSignature != 0xFEEF04BD) {
        std::printf("FAIL: %s: no fixed version information\n", file);
        return false;
    }
    // Each half packs two 16-bit fields, so the parts must stay below 65536. 1.2.3 gives ms
    // 0x00010002 and ls 0x00030000, which means the fourth field must be 0.
    const DWORD ms = (parts[0] << 16) | parts[1], ls = parts[2] << 16;
    bool ok = true;
    auto fail = [&](const char *what, const std::string &got) {
        std::printf("FAIL: %s: %s is \"%s\"\n", file, what, got.c_str());
        ok = false;
    };
    auto dotted = [](DWORD high, DWORD low) {
        return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
               std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
    };
    if (fixed->dwFileVersionMS != ms || fixed->dwFileVersionLS != ls)
        fail("the binary file version", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
    if (fixed->dwProductVersionMS != ms || fixed->dwProductVersionLS != ls)
        fail("the binary product version",
             dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    const std::string file_version = string_value(block, "FileVersion");
    const std::string product_version = string_value(block, "ProductVersion");
    const std::string description = string_value(block, "FileDescription");
    const std::string copyright = string_value(block, "LegalCopyright");
    if (file_version != version)
        fail("FileVersion", file_version);
    if (product_version != version)
        fail("ProductVersion", product_version);
    if (description.empty())
        fail("FileDescription", description);
    if (copyright.find("MIT License") == std::string::npos)
        fail("LegalCopyright", copyright);
    if (ok)
        std::printf("OK: %s %s \"%s\" \"%s\"\n", file, file_version.c_str(), description.c_str(),
                    copyright.c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    unsigned parts[3];
    if (argc < 3 || !parse_version(argv[1], parts)) {
        std::fprintf(stderr, "usage: kfw_version_check <major.minor.patch> <file>...\n");
        return 2;
    }
    bool ok = true;
    // The check stands left of the && so that it runs for every file; the other way round, the
    // first failure would skip the rest.
    for (int i = 2; i < argc; ++i)
        ok = check(argv[i], argv[1], parts) && ok;
    return ok ? 0 : 1;
}
