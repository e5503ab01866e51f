// Result files appear under their final name only when complete; failed writes are reported.
#include "lab/report/output_file.h"

#include "host_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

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
    // A directory put in the way of the final name: the rename fails and the temporary file goes.
    {
        AtomicFile file((dir_ / "table.csv").string());
        fs::create_directories(dir_ / "table.csv" / "sub");
        file.write("x\n");
        EXPECT_THROW(file.commit(), OutputError);
    }
    EXPECT_EQ(entries(), 1u);
    // A directory there from the start is refused at once, as by an open.
    try {
        AtomicFile file((dir_ / "table.csv").string());
        FAIL();
    } catch (const OutputError &e) {
        EXPECT_NE(std::string(e.what()).find("table.csv: Is a directory"), std::string::npos)
            << e.what();
    }
}

// A symbolic link is followed: the file it names is replaced, or created, and the link stays.
TEST_F(AtomicFileTest, SymbolicLinksAreFollowedToTheirTarget) {
    fs::create_directories(dir_ / "real");
    const fs::path target = dir_ / "real" / "table.csv";
    std::ofstream(target) << "old\n";
    fs::create_symlink("real/table.csv", dir_ / "link.csv");
    fs::create_symlink("link.csv", dir_ / "link-to-link.csv");
    fs::create_symlink("real/new.csv", dir_ / "dangling.csv");
    for (const char *name : {"link.csv", "link-to-link.csv", "dangling.csv"}) {
        AtomicFile file((dir_ / name).string());
        EXPECT_EQ(fs::path(file.temporary_path()).parent_path(), dir_ / "real") << name;
        file.write(name);
        file.commit();
        EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name;
    }
    EXPECT_EQ(contents(target), "link-to-link.csv");
    EXPECT_EQ(contents(dir_ / "real" / "new.csv"), "dangling.csv");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), {}), 2);
    // A loop of links is reported by the open, and replaces nothing.
    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    EXPECT_THROW(AtomicFile((dir_ / "loop-a").string()), OutputError);
    EXPECT_TRUE(fs::is_symlink(dir_ / "loop-a"));
}

// A FIFO is written through, read as it is written, and stays a FIFO; nothing else appears.
TEST_F(AtomicFileTest, AFifoIsWrittenThrough) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read_back;
    std::thread reader([&] { read_back = contents(fifo); });
    {
        AtomicFile file(fifo.string());
        EXPECT_EQ(file.temporary_path(), "");
        file.write("a,b\n");
        file.commit();
    }
    reader.join();
    EXPECT_EQ(read_back, "a,b\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(), 1u);
}

// Devices are written through and stay devices; a device's write error is the commit's error.
TEST(AtomicFileDevice, DevicesAreWrittenThroughAndTheirErrorsReported) {
    if (!fs::is_character_file("/dev/null") || !fs::is_character_file("/dev/full"))
        GTEST_SKIP() << "no /dev/null or /dev/full";
    {
        AtomicFile file("/dev/null");
        EXPECT_EQ(file.temporary_path(), "");
        file.write("x\n");
        EXPECT_NO_THROW(file.commit());
    }
    {
        AtomicFile file("/dev/full");
        file.write("x\n");
        try {
            file.commit();
            FAIL();
        } catch (const OutputError &e) {
            EXPECT_STREQ(e.what(), "cannot write /dev/full: No space left on device");
        }
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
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
