#pragma once
// The game's log service: 21 numbered channels, each a text file in the current folder. In
// this game logging is switched off: every write accepts its arguments and writes nothing, and
// no channel opens. What stays active is the removal of the last run's logs at start (the four
// input recordings "IO1.log" to "IO4.log" survive), the path rule and the closing of channels.

#include <cstddef>
#include <cstdio>

class CErrorMan {
public:
    static constexpr int kChannelCount = 21;
    static constexpr int kNoChannel = -1;
    static constexpr int kFatalChannel = 3;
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

    bool OpenLog(int channel, bool write);
    // Reads count bytes of the channel's recording; false when the channel cannot be opened
    // (always, with logging off) or fewer bytes came.
    bool ReadLog(int channel, void* buffer, std::size_t count);
    void CloseLog(int channel);

    // ".\" and the channel's file name into buffer (size bytes); channels outside 0..20, or a
    // buffer too small, leave it unchanged and answer false.
    static bool MakeLogPath(int channel, char* buffer, std::size_t size);
    static const char* ChannelFileName(int channel);  // null outside 0..20
    static void DeleteLogs();

private:
    std::FILE* m_files[kChannelCount];
    bool m_flags[kChannelCount];
};

// The system's text for the last error code (errno), cut to size (1284 by the game's habit).
void GetLastErrorText(char* buffer, std::size_t size = 1284);
// A description of a result code of the graphics layer.
void DXErrorToText(char* buffer, std::size_t size, int resultCode);
