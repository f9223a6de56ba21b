/*
 * Checks the reporting functions by replacing their handlers with recorders, and checks fatal
 * reports by letting them end a child process. The Report fixture sends debug text to g_debug and
 * message boxes to g_calls, and TearDown puts the defaults back. Entries in g_calls carry a prefix
 * for their source, so one comparison covers handler, text and order across all handlers. The
 * tests of the environment switch and of the exit status run without the fixture, because they
 * need the real stderr.
 */
#include "base/BrevanReport.h"

#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string g_debug;
std::vector<std::string> g_calls;

void DebugSink(const char* text) { g_debug += text; }
void Output(int code, const char* text) { g_calls.push_back(std::to_string(code) + "|" + text); }
void Trace(const char* text) { g_calls.push_back(std::string("trace|") + text); }
void Warn(const char* text) { g_calls.push_back(std::string("warn|") + text); }
void Nothing(int, const char*) {}

// Answering Ok at once keeps a test from waiting on a real message box.
pf::MbAnswer BoxHook(std::string_view text, std::string_view caption, pf::MbIcon, pf::MbButtons) {
    g_calls.push_back("box|" + std::string(caption) + "|" + std::string(text));
    return pf::MbAnswer::Ok;
}

class Report : public ::testing::Test {
protected:
    void SetUp() override {
        g_debug.clear();
        g_calls.clear();
        BrevanSetDebugSink(DebugSink);
        pf::SetMessageBoxHook(BoxHook);
    }
    void TearDown() override {
        BrevanSetDebugSink(nullptr);
        pf::SetMessageBoxHook(nullptr);
        BrevanSetOutputHandler(nullptr);
        BrevanSetTraceHandler(nullptr);
        BrevanSetWarningHandler(nullptr);
        BrevanSetAlertHandler(nullptr);
    }
};

TEST_F(Report, DefaultHandlersWriteTheirPrefixes) {
    BrevanReportWarning("low fuel");
    BrevanReportAlert("check tyres");
    BrevanDebugString("plain");
    // The alert reaches both the debug output and a box, the warning only the debug output.
    // BrevanDebugString adds neither prefix nor newline.
    EXPECT_EQ(g_debug, "WARNING: low fuel\nALERT: check tyres\nplain");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"box|ALERT|check tyres"}));
}

TEST_F(Report, ReplacedHandlersReceiveTheTexts) {
    BrevanSetOutputHandler(Output);
    BrevanSetTraceHandler(Trace);
    BrevanSetWarningHandler(Warn);
    // BrevanPrintf takes no code of its own and arrives as 513; a failed assertion arrives as 512,
    // while BrevanOutput passes on the code it was given.
    BrevanPrintf("lap %d of %s", 3, "five");
    BrevanOutput(77, "code %c", 'x');
    BrevanAssertFailed("car.cpp", 12);
    BrevanTrace("here", "ai.cpp", 9);
    BrevanReportWarning("w");
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"513|lap 3 of five", "77|code x",
                                        "512|Assertion Failed: " + std::string(41, ' ') + "car.cpp(12)\n",
                                        "trace|ai.cpp(9) : TRACE here\n", "warn|w"}));
    EXPECT_EQ(g_debug, "car.cpp(12) : ASSERTION FAILED\n");

    // Null puts the default back: the trace goes to the debug output again.
    BrevanSetTraceHandler(nullptr);
    BREVAN_TRACE("again");
    // Only the end of the line is searched for, since the macro puts this source's own path and
    // line number in front.
    EXPECT_NE(g_debug.find(" : TRACE again\n"), std::string::npos);
}

TEST_F(Report, AssertMacroReportsOnlyFailures) {
    BrevanSetOutputHandler(Output);
    int laps = 3;
    BREVAN_ASSERT(laps == 3);
    EXPECT_TRUE(g_calls.empty());
    BREVAN_ASSERT(laps == 4);
    ASSERT_EQ(g_calls.size(), 1u);
    // The rest of the text holds this source's path and line, so only the code is compared.
    EXPECT_EQ(g_calls[0].substr(0, 4), "512|");
}

TEST_F(Report, LongTextsAreCutToTheReportBuffer) {
    BrevanSetOutputHandler(Output);
    BrevanSetTraceHandler(Trace);
    std::string huge(5000, 'a');
    // 10000 characters are asked for; what arrives is the buffer size less one for the terminator.
    BrevanPrintf("%s%s", huge.c_str(), huge.c_str());
    BrevanOutput(1, "%s", "%n%s%x%p");  // hostile text as an argument stays text
    BrevanAssertFailed(huge.c_str(), 1);
    BrevanTrace(huge.c_str(), huge.c_str(), 2);
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[0], "513|" + std::string(kBrevanReportSize - 1, 'a'));
    EXPECT_EQ(g_calls[1], "1|%n%s%x%p");
    // The 4 is the length of the "512|" prefix, and the 6 below is that of "trace|".
    EXPECT_EQ(g_calls[2].size(), 4 + kBrevanReportSize - 1);
    EXPECT_EQ(g_calls[3].size(), 6 + kBrevanReportSize - 1);
    // The path alone overfills the buffer, so the assertion's debug line loses its line number and
    // newline as well.
    EXPECT_EQ(g_debug, std::string(kBrevanReportSize - 1, 'a'));
    // Warnings go straight to the debug output: whole, however long.
    g_debug.clear();
    BrevanWarning(huge.c_str());
    EXPECT_EQ(g_debug, "WARNING: " + huge + "\n");
}

TEST_F(Report, EmptyOutputHandlerSilencesPrintf) {
    // The default output handler ends the process, so a handler that does nothing is what lets
    // both calls return.
    BrevanSetOutputHandler(Nothing);
    BrevanPrintf("Cannot Read from closed file\n");
    BrevanAssertFailed("x.cpp", 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST(ReportDebugOutput, SilentUnlessTheEnvironmentAsksForStderr) {
    struct Case {
        const char* value;  // null: unset
        const char* expected;
    };
    // Only the exact value "1" turns the output on; "yes", "0" and an empty value count as off.
    // The variable is changed between calls within one process, so its value must not be
    // remembered from the first call.
    const Case cases[] = {{nullptr, ""}, {"", ""}, {"0", ""}, {"yes", ""}, {"1", "to the debugger\n"}};
    for (const Case& c : cases) {
        if (c.value)
            ::setenv("SKARVEL_DEBUG_OUTPUT", c.value, 1);
        else
            ::unsetenv("SKARVEL_DEBUG_OUTPUT");
        ::testing::internal::CaptureStderr();
        BrevanDebugOutput("to the debugger\n");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << (c.value ? c.value : "(unset)");
    }
    ::unsetenv("SKARVEL_DEBUG_OUTPUT");
}

TEST(ReportDeath, ErrorShowsItsBoxAndEndsWithStatus3) {
    ::setenv("SKARVEL_HEADLESS", "1", 1);
    ::setenv("SKARVEL_DEBUG_OUTPUT", "1", 1);  // the debug lines are looked for on stderr
    // EXPECT_EXIT runs the call in a child process, which inherits the variables set above, and
    // this process carries on after the exit with status 3.
    EXPECT_EXIT(BrevanError(0, "engine failed"), ::testing::ExitedWithCode(3),
                "ERROR: engine failed\n(.|\n)*\\[ERROR\\] engine failed");
    // With the default output handler a formatted message is fatal too.
    EXPECT_EXIT(BrevanPrintf("bad %d", 7), ::testing::ExitedWithCode(3), "ERROR: bad 7");
    EXPECT_EXIT(BrevanAssertFailed("x.cpp", 5), ::testing::ExitedWithCode(3),
                "x.cpp\\(5\\) : ASSERTION FAILED");
    ::unsetenv("SKARVEL_DEBUG_OUTPUT");
    // Without the debug output the player still reads why the game ended.
    EXPECT_EXIT(BrevanError(0, "engine failed\n"), ::testing::ExitedWithCode(3),
                "^skarvel: fatal error: engine failed\n\\[ERROR\\] engine failed\n");
    EXPECT_EXIT(BrevanFatal("QULoadTexture", "no file"), ::testing::ExitedWithCode(3),
                "^skarvel: fatal error in QULoadTexture: no file\n");
    ::unsetenv("SKARVEL_HEADLESS");
}

TEST_F(Report, ProblemsReachTheirHandler) {
    BrevanSetProblemHandler(Warn);
    BrevanReportProblem("resource.cfg is missing");
    // TearDown does not reset this handler, so it is done here; the second half also needs the
    // default one.
    BrevanSetProblemHandler(nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"warn|resource.cfg is missing"}));
    ::testing::internal::CaptureStderr();
    BrevanReportProblem("one line\n");
    // The default adds its prefix but no second newline to a text that already ends in one.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "skarvel: one line\n");
}

}  // namespace
