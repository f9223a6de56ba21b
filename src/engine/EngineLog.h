#pragma once
// The engine's own log, "quorlo.log" in the current folder: the first entry of a run empties
// the file, later entries are appended. Each entry is "LOG: (tag) " and the message, with no
// line break of its own (messages that should end a line end in "\n"). Every entry also goes
// to the debug output, there with a line break.

void QULog(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Makes the next entry start a fresh file, as at the start of a run (tests).
void QULogStartNewRun();
