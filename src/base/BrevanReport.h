#pragma once
// The base library's report channel: warnings, alerts, fatal errors, assertions, traces and
// formatted messages, each passed through a replaceable handler. Texts are built in one shared
// buffer of kBrevanReportSize characters; longer texts are cut, never written past it.

#include <cstddef>

inline constexpr std::size_t kBrevanReportSize = 400;

// Report codes for the output handler.
inline constexpr int kBrevanCodeAssert = 512;
inline constexpr int kBrevanCodePrintf = 513;

using BrevanTextHandler = void (*)(const char* text);
using BrevanOutputHandler = void (*)(int code, const char* text);

// Defaults of the four handlers.
void BrevanWarning(const char* text);                       // "WARNING: " text "\n" to the debug output
void BrevanAlert(const char* text);                         // "ALERT: " ..., then an "ALERT" box (OK)
[[noreturn]] void BrevanError(int code, const char* text);  // BrevanFatal(null, text)
void BrevanDebugString(const char* text);                   // text to the debug output

// Problems the player must hear of, whatever the debug output does: a start that cannot go on,
// a file or folder that cannot be used. Default: one line on stderr, "skarvel: " and the text
// (which names the file or folder and the fix). Tests install their own; null restores it.
void BrevanReportProblem(const char* text);
void BrevanSetProblemHandler(BrevanTextHandler handler);

// A fatal error: the text reaches the player (the problem line, "fatal error in <where>: ...",
// and an "ERROR" box), then the program ends with exit status 3. where may be null.
[[noreturn]] void BrevanFatal(const char* where, const char* text);

// Handler setters; null restores the default.
void BrevanSetWarningHandler(BrevanTextHandler handler);
void BrevanSetAlertHandler(BrevanTextHandler handler);
void BrevanSetOutputHandler(BrevanOutputHandler handler);
void BrevanSetTraceHandler(BrevanTextHandler handler);

// Calls through the installed handlers.
void BrevanReportWarning(const char* text);
void BrevanReportAlert(const char* text);

void BrevanAssertFailed(const char* file, int line);
void BrevanTrace(const char* text, const char* file, int line);
void BrevanPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BrevanOutput(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The libraries' debug notes. In the game they accept their arguments and do nothing; a
// diagnostic build or a test can install a note sink that receives the formatted text (cut to
// kBrevanReportSize characters).
void BrevanDebugMessageStub(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BrevanDebugNoteStub(const char* text);
void BrevanDebugWarningStub(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The debug output: silent by default, stderr when the environment sets SKARVEL_DEBUG_OUTPUT=1
// (the program refuses other values than 0 and 1 at start). Tests install their own sink; null restores the default.
using BrevanDebugSink = void (*)(const char* text);
void BrevanSetDebugSink(BrevanDebugSink sink);
void BrevanDebugOutput(const char* text);
// Receiver of the debug notes; null (the default) drops them.
void BrevanSetNoteSink(BrevanDebugSink sink);

// Assertion: reports file and line when expr is false (also in release builds: the check is
// cheap and the handler decides what happens).
#define BREVAN_ASSERT(expr)                                  \
    do {                                                     \
        if (!(expr)) BrevanAssertFailed(__FILE__, __LINE__); \
    } while (0)

#define BREVAN_TRACE(text) BrevanTrace((text), __FILE__, __LINE__)
