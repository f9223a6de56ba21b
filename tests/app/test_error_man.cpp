#include "app/ErrorMan.h"

#include "platform/fs.h"

#include "../platform/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(ErrorMan, StartRemovesOldLogsButKeepsInputRecordings) {
    TempDir dir;
    for (const char* name :
         {"StartUp.log", "performance.log", "Cache.log", "IO1.log", "IO4.log", "other.log"})
        dir.Write(name, "old");
    std::string old = pf::CurrentDirectory();
    ASSERT_TRUE(pf::SetCurrentDirectory(dir.Path()));
    {
        CErrorMan errorMan;
        char buf[16];
        EXPECT_FALSE(errorMan.OpenLog(11, false));
        EXPECT_FALSE(errorMan.ReadLog(11, buf, sizeof buf));  // recordings are never played back
        EXPECT_FALSE(errorMan.ReadLog(25, buf, sizeof buf));
        CErrorMan::Log(&errorMan, 0, "nothing is written");
        CErrorMan::LogFormatted(&errorMan, 16, "CApp", "%s", "nor this");
        CErrorMan::LogError(3, "nor this");
        errorMan.CloseLog(-1);
    }
    ASSERT_TRUE(pf::SetCurrentDirectory(old));
    auto names = pf::FindFiles(dir / "*");
    std::string left;
    for (const auto& e : names) left += e.name + ";";
    EXPECT_EQ(left, "IO1.log;IO4.log;other.log;");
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
