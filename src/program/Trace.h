// A trace of the program's start and stop, for tests and for anyone who wants to see the order
// in which the managers come and go: with SKARVEL_TRACE_MANAGERS=<file> every line is appended
// to that file ("create X", "start X", "stop X", "state N", ...). Without it nothing is written.
#pragma once

#include <string>

void TraceManagers(const std::string& line);

// Appends a line to the file the environment variable names; nothing when it names none. The
// file is opened per line and closed at once: a trace must survive an exec or a crash.
void AppendTraceLine(const char* variable, const std::string& line);

// With SKARVEL_TRACE_DATA=<file>, the data values the run reads: each distinct read once, as
// "<asset id> <data id> <index> <answer>", index "count" for a count of values and answer
// "record", "default" or "none" (datareads::EAnswer); "table <asset id> found|missing" for each
// asset id looked up in the resource table, and "load <asset id> failed" for each asset whose
// bytes could not be had. Installed with the asset manager, and only
// when the variable names a file; removed when the asset manager stops.
void InstallDataReadTrace();
void RemoveDataReadTrace();
