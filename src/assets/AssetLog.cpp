#include "assets/AssetLog.h"

#include "base/BrevanReport.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_set>

namespace assetlog {
namespace {

// A request that fails every frame would repeat its line every frame: each line is said once.
// The line takes the base library's warning route, so it reaches stderr only when the debug
// output is asked for (SKARVEL_DEBUG_OUTPUT=1), like every other log of the game.
void StdErrSink(const std::string& line) {
    static std::unordered_set<std::string> said;
    if (said.count(line)) return;
    if (said.size() < 10000) said.insert(line);
    BrevanReportWarning(("assets: " + line).c_str());
}

Sink g_sink = StdErrSink;

}  // namespace

void SetSink(Sink sink) { g_sink = sink ? sink : StdErrSink; }

void Printf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    g_sink(line);
}

}  // namespace assetlog
