#include "base/BrevanReport.h"

#include "platform/process.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

BrevanTextHandler g_warningHandler = BrevanWarning;
BrevanTextHandler g_alertHandler = BrevanAlert;
BrevanOutputHandler g_outputHandler = BrevanError;
BrevanTextHandler g_traceHandler = BrevanDebugString;
BrevanDebugSink g_debugSink = nullptr;
BrevanDebugSink g_noteSink = nullptr;

// The shared report buffer.
char g_report[kBrevanReportSize];

// vsnprintf cuts the text at the buffer's end and always terminates it; a format it cannot
// use leaves the text empty.
void FormatInto(char* out, std::size_t size, const char* format, va_list args) {
    if (!format || std::vsnprintf(out, size, format, args) < 0) out[0] = '\0';
}

void FormatV(const char* format, va_list args) { FormatInto(g_report, sizeof g_report, format, args); }

// A debug note, formatted in its own buffer so that it never disturbs the shared report text.
void NoteV(const char* format, va_list args) {
    if (!g_noteSink || !format) return;
    char note[kBrevanReportSize];
    FormatInto(note, sizeof note, format, args);
    g_noteSink(note);
}

void Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

// prefix + text + "\n" to the debug output, without a fixed-size buffer.
void DebugLine(const char* prefix, const char* text) {
    std::string line(prefix);
    line += text ? text : "";
    line += '\n';
    BrevanDebugOutput(line.c_str());
}

}  // namespace

void BrevanSetDebugSink(BrevanDebugSink sink) { g_debugSink = sink; }

void BrevanDebugOutput(const char* text) {
    if (!text) return;
    if (g_debugSink) {
        g_debugSink(text);
        return;
    }
    // The debug output is for whoever debugs the game; a player's terminal stays quiet unless
    // SKARVEL_DEBUG_OUTPUT asks for it. Read on every call, so a test or a child can turn it on.
    const char* wanted = std::getenv("SKARVEL_DEBUG_OUTPUT");
    if (!wanted || std::strcmp(wanted, "1") != 0) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void BrevanWarning(const char* text) { DebugLine("WARNING: ", text); }

void BrevanAlert(const char* text) {
    DebugLine("ALERT: ", text);
    pf::MessageBox(text ? text : "", "ALERT", pf::MbIcon::Warning, pf::MbButtons::Ok);
}

void BrevanError(int, const char* text) { BrevanFatal(nullptr, text); }

namespace {

void ProblemLine(const char* text) {
    std::string line = "skarvel: ";
    line += text ? text : "";
    while (!line.empty() && line.back() == '\n') line.pop_back();
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

BrevanTextHandler g_problemHandler = ProblemLine;

}  // namespace

void BrevanReportProblem(const char* text) { g_problemHandler(text); }

void BrevanSetProblemHandler(BrevanTextHandler handler) {
    g_problemHandler = handler ? handler : ProblemLine;
}

void BrevanFatal(const char* where, const char* text) {
    // Said before anything else can fail: the box may not come up (no display), the line does.
    std::string body = text ? text : "";
    while (!body.empty() && body.back() == '\n') body.pop_back();
    std::string line = "fatal error";
    if (where && *where) line += std::string(" in ") + where;
    line += ": " + body;
    BrevanReportProblem(line.c_str());
    DebugLine("ERROR: ", body.c_str());
    pf::MessageBox(body, "ERROR", pf::MbIcon::Error, pf::MbButtons::Ok);
    pf::AbortProgram();
}

void BrevanDebugString(const char* text) { BrevanDebugOutput(text); }

void BrevanSetWarningHandler(BrevanTextHandler handler) {
    g_warningHandler = handler ? handler : BrevanWarning;
}

void BrevanSetAlertHandler(BrevanTextHandler handler) { g_alertHandler = handler ? handler : BrevanAlert; }

void BrevanSetOutputHandler(BrevanOutputHandler handler) {
    g_outputHandler = handler ? handler : BrevanError;
}

void BrevanSetTraceHandler(BrevanTextHandler handler) {
    g_traceHandler = handler ? handler : BrevanDebugString;
}

void BrevanReportWarning(const char* text) { g_warningHandler(text); }

void BrevanReportAlert(const char* text) { g_alertHandler(text); }

void BrevanAssertFailed(const char* file, int line) {
    if (!file) file = "";
    Format("%s(%d) : ASSERTION FAILED\n", file, line);
    BrevanDebugOutput(g_report);
    Format("Assertion Failed: %48s(%d)\n", file, line);
    g_outputHandler(kBrevanCodeAssert, g_report);
}

void BrevanTrace(const char* text, const char* file, int line) {
    Format("%s(%d) : TRACE %s\n", file ? file : "", line, text ? text : "");
    g_traceHandler(g_report);
}

void BrevanPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    g_outputHandler(kBrevanCodePrintf, g_report);
}

void BrevanOutput(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    g_outputHandler(code, g_report);
}

void BrevanSetNoteSink(BrevanDebugSink sink) { g_noteSink = sink; }

void BrevanDebugMessageStub(const char* format, ...) {
    va_list args;
    va_start(args, format);
    NoteV(format, args);
    va_end(args);
}

void BrevanDebugNoteStub(const char* text) {
    if (g_noteSink && text) g_noteSink(text);
}

void BrevanDebugWarningStub(const char* format, ...) {
    va_list args;
    va_start(args, format);
    NoteV(format, args);
    va_end(args);
}
