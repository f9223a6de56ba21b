#include "app/ErrorMan.h"

#include "platform/fs.h"

#include "../platform/TempDir.h"
#include "../support/PlantedNodes.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The error manager's channels live in the current folder: a test's own while it runs.
class ErrorManFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_old = pf::CurrentDirectory();
        ASSERT_TRUE(pf::SetCurrentDirectory(m_dir.Path()));
    }
    void TearDown() override { EXPECT_TRUE(pf::SetCurrentDirectory(m_old)); }
    std::string Files() {
        std::string left;
        for (const auto& e : pf::FindFiles(m_dir / "*")) left += e.name + ";";
        return left;
    }
    std::string Text(const std::string& name) {
        std::vector<std::uint8_t> bytes;
        return pf::ReadWholeFile(m_dir / name, bytes) ? std::string(bytes.begin(), bytes.end()) : "(none)";
    }

    TempDir m_dir;
    std::string m_old;
};

TEST_F(ErrorManFolder, StartRemovesOldLogsButKeepsInputRecordings) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    for (const char* name :
         {"StartUp.log", "performance.log", "Cache.log", "IO1.log", "IO4.log", "other.log"})
        m_dir.Write(name, "old");
    // Recordings a crash left unfinished, under the names of a process that is gone.
    m_dir.Write("IO2.log.tmp." + std::to_string(gone), "old");
    m_dir.Write("IO3.log.tmp." + std::to_string(gone) + ".00ff00ff", "old");
    {
        CErrorMan errorMan;
        char buf[16];
        EXPECT_FALSE(errorMan.OpenLog(0, false)) << "logging stays off";
        EXPECT_FALSE(errorMan.OpenLog(16, true));
        EXPECT_FALSE(errorMan.ReadLog(25, buf, sizeof buf));
        CErrorMan::Log(&errorMan, 0, "nothing is written");
        CErrorMan::LogFormatted(&errorMan, 16, "CApp", "%s", "nor this");
        CErrorMan::LogError(3, "nor this");
        errorMan.CloseLog(-1);
    }
    // A recording a crash left unfinished goes too.
    EXPECT_EQ(Files(), "IO1.log;IO4.log;other.log;");
}

TEST_F(ErrorManFolder, ARecordingTakesItsChannelsNameOnlyWhenClosedWhole) {
    m_dir.Write("IO1.log", "last race");
    {
        CErrorMan errorMan;
        ASSERT_TRUE(errorMan.OpenLog(11, true));
        EXPECT_TRUE(errorMan.WriteLog(11, "new ", 4));
        EXPECT_TRUE(errorMan.WriteLog(11, "race", 4));
        EXPECT_FALSE(errorMan.WriteLog(12, "x", 1)) << "not open for writing";
        EXPECT_EQ(Text("IO1.log"), "last race") << "the last whole recording stands meanwhile";
        EXPECT_TRUE(errorMan.CloseLog(11));
        EXPECT_EQ(Text("IO1.log"), "new race");
        EXPECT_EQ(Files(), "IO1.log;");

        // Read back from the start; a read that finds fewer bytes than asked fails.
        char buf[8] = {};
        ASSERT_TRUE(errorMan.OpenLog(11, false));
        EXPECT_FALSE(errorMan.WriteLog(11, "x", 1)) << "open for reading";
        ASSERT_TRUE(errorMan.ReadLog(11, buf, 4));
        EXPECT_EQ(std::string(buf, 4), "new ");
        EXPECT_FALSE(errorMan.ReadLog(11, buf, 8));
        errorMan.CloseLog(11);
        EXPECT_TRUE(errorMan.ReadLog(11, buf, 4)) << "a closed channel opens for reading";

        // A recording that could not be written (a full disk: here the limit of a file's size)
        // is dropped, and said (not checked here: the limit holds for the captured stderr too);
        // the last one stays.
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit tiny = old;
        tiny.rlim_cur = 2;
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        const bool opened = errorMan.OpenLog(11, true);
        errorMan.WriteLog(11, "lost", 4);
        const bool kept = errorMan.CloseLog(11);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_TRUE(opened);
        EXPECT_FALSE(kept) << "a lost recording went unreported";
        EXPECT_EQ(Text("IO1.log"), "new race");
        EXPECT_EQ(Files(), "IO1.log;");

        // A recording that cannot take its name (a folder stands there) is said too; the
        // temporary goes, the folder stays.
        ASSERT_TRUE(std::filesystem::create_directory(m_dir / "IO2.log"));
        ASSERT_TRUE(errorMan.OpenLog(12, true));
        EXPECT_TRUE(errorMan.WriteLog(12, "two", 3));
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(errorMan.CloseLog(12)) << "a failed put-in-place went unreported";
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("the recorded input IO2.log could not be kept"), std::string::npos) << said;
        EXPECT_TRUE(std::filesystem::is_directory(m_dir / "IO2.log"));
        std::filesystem::remove(m_dir / "IO2.log");
        EXPECT_EQ(Files(), "IO1.log;");

        // At the temporary name a recording takes first, a link to a file elsewhere, a FIFO or a
        // device: the recording is made under another name and put in place, the file elsewhere
        // keeps its bytes, and what stood there stays.
        const std::string elsewhere = m_dir.Write("elsewhere/kept.bin", "kept");
        const std::string temporary = m_dir / ("IO1.log.tmp." + std::to_string(::getpid()));
        using planted::Node;
        const struct {
            const char* name;
            Node node;
        } plants[] = {{"a link", Node::LinkToFile}, {"a FIFO", Node::Fifo}, {"a device", Node::Device}};
        for (const auto& p : plants) {
            SCOPED_TRACE(p.name);
            if (!planted::Plant(p.node, temporary, elsewhere)) {
                EXPECT_FALSE(planted::CanPlant(p.node)) << "could not plant it";
                continue;  // devices need root
            }
            ASSERT_TRUE(errorMan.OpenLog(11, true));
            EXPECT_TRUE(errorMan.WriteLog(11, p.name, std::strlen(p.name)));
            EXPECT_TRUE(errorMan.CloseLog(11));
            EXPECT_EQ(Text("IO1.log"), p.name);
            EXPECT_EQ(Text("elsewhere/kept.bin"), "kept");
            EXPECT_EQ(planted::TypeAt(temporary), planted::TypeOf(p.node));
            std::filesystem::remove(temporary);
        }
        std::filesystem::remove_all(m_dir / "elsewhere");

        // A recording still open when the manager goes is closed and kept.
        ASSERT_TRUE(errorMan.OpenLog(14, true));
        EXPECT_TRUE(errorMan.WriteLog(14, "four", 4));
    }
    EXPECT_EQ(Text("IO4.log"), "four");
    EXPECT_EQ(Files(), "IO1.log;IO4.log;");
}

TEST(ErrorMan, LogPaths) {
    char buf[CErrorMan::kPathSize] = "untouched";
    EXPECT_TRUE(CErrorMan::MakeLogPath(0, buf, sizeof buf));
    EXPECT_STREQ(buf, ".\\app.log");
    EXPECT_TRUE(CErrorMan::MakeLogPath(20, buf, sizeof buf));
    EXPECT_STREQ(buf, ".\\Cache.log");
    std::strcpy(buf, "untouched");
    EXPECT_FALSE(CErrorMan::MakeLogPath(21, buf, sizeof buf));
    EXPECT_FALSE(CErrorMan::MakeLogPath(-1, buf, sizeof buf));
    char tiny[6] = "small";
    EXPECT_FALSE(CErrorMan::MakeLogPath(0, tiny, sizeof tiny));
    EXPECT_STREQ(buf, "untouched");
    EXPECT_STREQ(tiny, "small");
}

TEST(ErrorMan, ErrorTexts) {
    char buf[64];
    DXErrorToText(buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "No error.");
    DXErrorToText(buf, sizeof buf, 123456);
    EXPECT_STREQ(buf, "Unrecognized error value.");
    DXErrorToText(buf, sizeof buf, -101);
    EXPECT_STREQ(buf, "D3DERR_INVALIDCALL");
    char small[8];
    DXErrorToText(small, sizeof small, 123456);
    EXPECT_STREQ(small, "Unrecog");
    errno = ENOENT;
    GetLastErrorText(buf, sizeof buf);
    EXPECT_STREQ(buf, std::strerror(ENOENT));
}

}  // namespace
