// A trace of the program's start and stop, for tests and for anyone who wants to see the order
// in which the managers come and go: with SKARVEL_TRACE_MANAGERS=<file> every line is appended
// to that file ("create X", "start X", "stop X", "state N", ...). Without it nothing is written.
#pragma once

#include <string>

void TraceManagers(const std::string& line);
