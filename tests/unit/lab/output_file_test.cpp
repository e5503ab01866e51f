// Result files appear under their final name only when complete; failed writes are reported.
#include "lab/report/output_file.h"

#include "host_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kf::lab {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("kisslab-atomic-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    static std::string contents(const fs::path &path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(AtomicFileTest, AppearsOnlyOnCommitAndReplacesTheOldFile) {
    const fs::path target = dir_ / "table.csv";
    std::ofstream(target) << "old\n";
    {
        AtomicFile file(target.string());
        file.write("a,b\n");
        file.print("%d,%s\n", 1, "x");
        file.flush();
        EXPECT_EQ(contents(target), "old\n");
        EXPECT_EQ(contents(file.temporary_path()), "a,b\n1,x\n");
        file.commit();
    }
    EXPECT_EQ(contents(target), "a,b\n1,x\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, WithoutCommitLeavesNothing) {
    {
        AtomicFile file((dir_ / "table.csv").string());
        file.write("partial");
        file.flush();
        EXPECT_EQ(entries(), 1u);
    }
    EXPECT_EQ(entries(), 0u);
}

// Temporaries of a process that died go when the next file is made beside them; those of this
// process and names of other kinds stay.
TEST_F(AtomicFileTest, RemovesTheTemporariesOfDeadProcesses) {
    const std::string own = std::to_string(platform::process_id());
    const std::string dead = "999999999"; // above any process id the systems hand out
    ASSERT_FALSE(platform::process_alive(999999999));
    const char *const stale[] = {".table.csv.{dead}-0.tmp", ".plot.svg.{dead}.tmp"};
    const char *const kept[] = {".table.csv.{own}-7.tmp", "table.csv.{dead}-0.tmp",
                                ".table.csv.{dead}x-0.tmp", ".table.csv.tmp"};
    auto name = [&](std::string pattern) {
        for (const auto &[key, value] : {std::pair{"{dead}", dead}, std::pair{"{own}", own}})
            if (const auto at = pattern.find(key); at != std::string::npos)
                pattern.replace(at, std::string(key).size(), value);
        return dir_ / pattern;
    };
    for (const char *n : stale)
        std::ofstream(name(n)) << "x";
    for (const char *n : kept)
        std::ofstream(name(n)) << "x";
    AtomicFile file((dir_ / "other.csv").string());
    for (const char *n : stale)
        EXPECT_FALSE(fs::exists(name(n))) << n;
    for (const char *n : kept)
        EXPECT_TRUE(fs::exists(name(n))) << n;
}

TEST_F(AtomicFileTest, FailuresNameTheFileAndTheReason) {
    try {
        AtomicFile file((dir_ / "missing" / "table.csv").string());
        FAIL();
    } catch (const OutputError &e) {
        EXPECT_NE(std::string(e.what()).find("missing/table.csv: No such file or directory"),
                  std::string::npos)
            << e.what();
    }
    // A directory in the way of the final name: the rename fails and the temporary file goes.
    fs::create_directories(dir_ / "table.csv" / "sub");
    {
        AtomicFile file((dir_ / "table.csv").string());
        file.write("x\n");
        EXPECT_THROW(file.commit(), OutputError);
    }
    EXPECT_EQ(entries(), 1u);
}

TEST(CheckedStream, DevFullIsReported) {
    std::FILE *full = std::fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    write_stream(full, "x", "standard output"); // buffered
    try {
        check_stream(full, "standard output");
        FAIL();
    } catch (const OutputError &e) {
        EXPECT_STREQ(e.what(), "cannot write standard output: No space left on device");
    }
    std::fclose(full);
}

} // namespace
} // namespace kf::lab
