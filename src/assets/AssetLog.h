#pragma once
// The asset code's log line: failures that the player never sees (a missing asset, a damaged
// data file) are written here. The asset manager points it at the game's error log; tests
// catch it.
#include <string>

namespace assetlog {

using Sink = void (*)(const std::string& line);

// nullptr restores the default: the base library's warning report (the debug output), each
// distinct line once per run.
void SetSink(Sink sink);
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace assetlog
