// The host library: loading failures, two independent copies of one module, and no copy of a
// module file left behind.
#include "host/module_host.h"
#include "kfwin_host.h"
#include "reference_fcs.h"
#include "resources/flipcount_dialog.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kf {
namespace {

using host::ModuleHost;
using test::dist_path;

std::string field(const ModuleHost &host, int id) {
    std::string text;
    return headless::control_text(host.statistics_window(), id, text) ? text : "<none>";
}

TEST(ModuleHost, LoadFailuresAreExplained) {
    std::string error;
    EXPECT_EQ(ModuleHost::load(dist_path("no-such-module.so"), error), nullptr);
    EXPECT_NE(error.find("no-such-module.so"), std::string::npos) << error;

    // The process id keeps parallel test runs from sharing the file.
    const std::filesystem::path not_a_library =
        std::filesystem::temp_directory_path() / ("kf-host-test-" + std::to_string(getpid()));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(not_a_library) << "not a library\n";
    // Drops the first failure's message, so the check below sees only what the second load wrote.
    error.clear();
    EXPECT_EQ(ModuleHost::load(not_a_library.string(), error), nullptr);
    EXPECT_FALSE(error.empty());
    std::filesystem::remove(not_a_library);

    // The constructor throws where load() returns null and fills in the error.
    EXPECT_THROW(ModuleHost{dist_path("no-such-module.so")}, std::runtime_error);
}

TEST(ModuleHost, TwoCopiesOfOneModuleKeepTheirOwnState) {
    ModuleHost a(dist_path("flipcount.so")), b(dist_path("flipcount.so"));
    a.init();
    b.init();
    ASSERT_NE(a.statistics_window(), nullptr);
    ASSERT_NE(b.statistics_window(), nullptr);
    EXPECT_NE(a.statistics_window(), b.statistics_window());
    // Eight data bytes and two FCS bytes are 80 bits, the total read from a; b has had no frame
    // and stays at 0.
    EXPECT_EQ(a.frame(test::with_fcs(std::vector<uint8_t>(8, 0x5A))), 1);
    EXPECT_EQ(field(a, KF_FLIPCOUNT_TOTAL_ID), "80");
    EXPECT_EQ(field(b, KF_FLIPCOUNT_TOTAL_ID), "0");
    // Each copy logs to its own host.
    EXPECT_EQ(a.recorded().log.size(), 1u);
    EXPECT_EQ(b.recorded().log.size(), 1u);
    a.close();
    EXPECT_EQ(a.recorded().log.size(), 5u);
    EXPECT_EQ(b.recorded().log.size(), 1u);
    EXPECT_FALSE(a.initialised());
    EXPECT_TRUE(b.initialised()); // closed by its destructor
}

// Copies go to memory files or to temporary files in TMPDIR: none is left there.
TEST(ModuleHost, NoCopyOfTheModuleFileOutlivesItsHosts) {
    namespace fs = std::filesystem;
    const fs::path tmp = fs::temp_directory_path() / ("kf-host-tmp-" + std::to_string(getpid()));
    fs::create_directory(tmp);
    const char *saved = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string saved_value = saved != nullptr ? saved : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    {
        // The inner scope destroys both hosts before the directory is checked.
        ModuleHost a(dist_path("flipcount.so")), b(dist_path("flipcount.so"));
        a.init();
        b.init();
    }
    // An unset TMPDIR is unset again, not left as an empty string.
    if (saved != nullptr)
        setenv("TMPDIR", saved_value.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(fs::is_empty(tmp));
    fs::remove_all(tmp);
}

} // namespace
} // namespace kf
