#pragma once
// The game's log service: 21 numbered channels, each a text file in the current folder. In
// this game logging is switched off: every write accepts its arguments and writes nothing. What
// stays active is the removal of the last run's logs at start (the four input recordings
// "IO1.log" to "IO4.log" survive), the path rule, the closing of channels, and the channels of
// the recorded input (11 to 14, players 1 to 4), which open for the input devices' recording and
// playback. A recording is written under a temporary name and takes the channel's name when the
// channel closes, so that a recording cut short never replaces the last whole one.

#include <cstddef>
#include <cstdio>

#include "platform/fs.h"

class CErrorMan {
public:
    static constexpr int kChannelCount = 21;
    static constexpr int kNoChannel = -1;
    static constexpr int kFatalChannel = 3;
    // The channels of the recorded input, players 1 to 4: the only ones that open.
    static constexpr int kFirstInputChannel = 11;
    static constexpr int kLastInputChannel = 14;
    // Room a log path needs, terminator included.
    static constexpr std::size_t kPathSize = 64;

    CErrorMan();
    virtual ~CErrorMan();
    CErrorMan(const CErrorMan&) = delete;
    CErrorMan& operator=(const CErrorMan&) = delete;

    static void Log(CErrorMan* errorMan, int channel, const char* text);
    static void LogFormatted(CErrorMan* errorMan, int channel, const char* className, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    static void LogError(int channel, const char* text);
    static void LogDXError(int channel, const char* text, int resultCode);
    static void LogObject(const char* className);

    // Opens a channel of the recorded input, for writing (a new recording, under a temporary
    // name until the channel closes) or for reading from its start; closes what the channel had
    // open first. False for the other channels and when the file cannot be opened.
    bool OpenLog(int channel, bool write);
    // Reads count bytes of the channel's recording, opening it for reading when it is closed or
    // open for writing; false when it cannot be opened or fewer bytes came.
    bool ReadLog(int channel, void* buffer, std::size_t count);
    // Appends count bytes to a channel open for writing; false (and the recording is dropped at
    // its close) when the channel is not open for writing or the write failed.
    bool WriteLog(int channel, const void* buffer, std::size_t count);
    // Closes the channel; a whole recording then takes the channel's file name, one whose write
    // failed is dropped and the last one stays. False, said in a line on stderr, when a recording
    // was lost: a write failed, or it could not take its name.
    bool CloseLog(int channel);

    // ".\" and the channel's file name into buffer (size bytes); channels outside 0..20, or a
    // buffer too small, leave it unchanged and answer false.
    static bool MakeLogPath(int channel, char* buffer, std::size_t size);
    static const char* ChannelFileName(int channel);  // null outside 0..20
    static void DeleteLogs();

private:
    std::FILE* m_files[kChannelCount];              // open for reading
    pf::TemporaryFile m_recordings[kChannelCount];  // open for writing when it has a stream
    bool m_writeFailed[kChannelCount];              // a write of the open recording failed
};

// The system's text for the last error code (errno), cut to size (1284 by the game's habit).
void GetLastErrorText(char* buffer, std::size_t size = 1284);
// A description of a result code of the graphics layer.
void DXErrorToText(char* buffer, std::size_t size, int resultCode);
