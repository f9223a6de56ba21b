#include "app/CommandLineParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One letter per switch, upper case when set: F files, D debug info, W windowed, E free-form,
// R restart, L load text, S resource files, B binary meshes, Q test mode, C mesh conversion,
// N no intro video, A all AI, P printing off.
std::string Switches(const CCommandLineParser& p) {
    std::string s;
    auto put = [&s](bool on, char c) { s += on ? c : static_cast<char>(c - 'A' + 'a'); };
    put(p.GetFilesFlag(), 'F');
    put(p.IsDebugInfo(), 'D');
    put(p.IsWindowed(), 'W');
    put(p.IsFreeForm(), 'E');
    put(p.IsRestart(), 'R');
    put(p.IsLoadText(), 'L');
    put(p.GetResFilesFlag(), 'S');
    put(p.GetBinaryMeshFlag(), 'B');
    put(p.IsQFTest(), 'Q');
    put(p.GetQafToQbfFlag(), 'C');
    put(p.IsNoIntroVideo(), 'N');
    put(p.IsAllAI(), 'A');
    put(p.IsPrintingDisabled(), 'P');
    return s;
}

TEST(CommandLine, OptionsAreFoundAnywhere) {
    struct Case {
        const char* line;
        const char* switches;
    } cases[] = {
        {"", "fdwerlSBqcnap"},
        {" RESTART", "fdweRlSBqcnap"},
        {"/RES_FILES /NORES", "fdwerlsbqcnap"},
        {"/NORES /RES_FILES", "fdwerlsbqcnap"},
        {"/windowed", "fdwerlSBqcnap"},
        {"/NOINTROVIDEO/WINDOWED", "fdWerlSBqcNap"},
        {"/FILESX", "FdwerlSBqcnap"},
        {"xRESTARTx", "fdweRlSBqcnap"},
        {"/FILES /DEBUGINFO /WINDOWED /FREEFORM /LOAD_TEXT /QFTEST /QAFTOQBF /NOINTROVIDEO /ALLAI",
         "FDWErLSBQCNAp"},
        {"/QAFTOQBF/FREEFORM /DEBUGINFO RESTART", "fDwERlSBqCnap"},
        {"/NOINTROVIDEO /NOPRINT", "fdwerlSBqcNaP"},
    };
    for (const Case& c : cases) {
        CCommandLineParser p;
        p.Parse(c.line);
        EXPECT_EQ(Switches(p), c.switches) << "'" << c.line << "'";
        EXPECT_TRUE(p.IsParsed());
    }
}

// A word that holds no option is told to the player; a word that holds one, even inside a
// longer word or joined to another, counts as known, since it sets its switch.
TEST(CommandLine, WordsThatHoldNoOptionAreUnknown) {
    struct Case {
        const char* line;
        std::vector<std::string> unknown;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"/WINDOWED /NOINTROVIDEO/FREEFORM RESTART", {}},
        {"/FILESX xRESTARTx /LEARN_CORNERS /NOPRINT", {}},
        {"/windowed", {"/windowed"}},
        {"--help /WINDOWED -w\t/NOINTRO  x", {"--help", "-w", "/NOINTRO", "x"}},
    };
    for (const Case& c : cases) {
        CCommandLineParser p;
        p.Parse(c.line);
        EXPECT_EQ(p.GetUnknownSwitches(), c.unknown) << "'" << c.line << "'";
    }
    EXPECT_EQ(CCommandLineParser::SwitchList(),
              "/FILES /DEBUGINFO /WINDOWED /FREEFORM /LOAD_TEXT /RES_FILES /QFTEST /QAFTOQBF /NORES "
              "/NOINTROVIDEO /ALLAI /LEARN_CORNERS /NOPRINT");
}

TEST(CommandLine, UnsetSwitchesStayOffAndParsedFlagClears) {
    CCommandLineParser p;
    EXPECT_FALSE(p.IsParsed());
    p.Parse("/FILES /DEBUGINFO /WINDOWED /FREEFORM RESTART /LOAD_TEXT /QFTEST /QAFTOQBF /ALLAI");
    EXPECT_FALSE(p.IsAudioDisabled());
    EXPECT_FALSE(p.IsPrintingDisabled());
    EXPECT_FALSE(p.IsGameTimerEnabled());
    EXPECT_FALSE(p.IsNo3DSound());
    EXPECT_FALSE(p.IsVideoPreload());
    EXPECT_FALSE(p.IsSingleFrameTiming());
    EXPECT_FALSE(p.IsShowFrameRate());
    // A second parse never clears what the first set.
    p.Parse("");
    EXPECT_TRUE(p.IsWindowed());
    p.ClearParsed();
    EXPECT_FALSE(p.IsParsed());
}

}  // namespace
