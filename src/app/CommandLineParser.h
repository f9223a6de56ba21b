#pragma once
// The game's command-line switches. Options are plain case-sensitive texts found anywhere in
// the command line, in any order, with or without blanks between them.

#include "app/DStr.h"

#include <string>
#include <vector>

class CCommandLineParser {
public:
    // The switches, each off unless its option is found, apart from the two resource switches.
    struct SSwitches {
        bool files = false;
        bool debugInfo = false;
        bool windowed = false;
        bool freeForm = false;
        bool restart = false;
        bool loadText = false;
        bool resFiles = true;
        bool binaryMesh = true;
        bool qfTest = false;
        bool qafToQbf = false;
        bool noIntroVideo = false;
        bool allAI = false;
        bool learning = false;
        bool printingDisabled = false;
    };

    CCommandLineParser() = default;
    virtual ~CCommandLineParser() = default;

    void Parse(CDStr commandLine);
    void ClearParsed() { m_parsed = false; }
    bool IsParsed() const { return m_parsed; }
    // The words of the last parsed line that hold no option, in line order.
    const std::vector<std::string>& GetUnknownSwitches() const { return m_unknown; }
    // Every option a player can give, as one line: "/FILES /DEBUGINFO ...".
    static std::string SwitchList();

    bool GetFilesFlag() const { return m_switches.files; }                   // "/FILES"
    bool IsDebugInfo() const { return m_switches.debugInfo; }                // "/DEBUGINFO"
    bool IsWindowed() const { return m_switches.windowed; }                  // "/WINDOWED"
    bool IsFreeForm() const { return m_switches.freeForm; }                  // "/FREEFORM"
    bool IsRestart() const { return m_switches.restart; }                    // "RESTART"
    bool IsLoadText() const { return m_switches.loadText; }                  // "/LOAD_TEXT"
    bool GetResFilesFlag() const { return m_switches.resFiles; }             // "/RES_FILES" on, "/NORES" off
    bool GetBinaryMeshFlag() const { return m_switches.binaryMesh; }         // likewise
    bool IsQFTest() const { return m_switches.qfTest; }                      // "/QFTEST"
    bool GetQafToQbfFlag() const { return m_switches.qafToQbf; }             // "/QAFTOQBF"
    bool IsNoIntroVideo() const { return m_switches.noIntroVideo; }          // "/NOINTROVIDEO"
    bool IsAllAI() const { return m_switches.allAI; }                        // "/ALLAI" (nothing reads it)
    bool IsPrintingDisabled() const { return m_switches.printingDisabled; }  // "/NOPRINT"
    // The content build's learning runs: computer drivers adjust and save their corner speeds.
    bool IsLearning() const { return m_switches.learning; }  // "/LEARN_CORNERS"

    // Switches no option sets: false for the whole run.
    bool IsAudioDisabled() const { return m_audioDisabled; }
    bool IsGameTimerEnabled() const { return m_gameTimer; }
    bool IsNo3DSound() const { return m_no3DSound; }
    bool IsVideoPreload() const { return m_videoPreload; }
    bool IsSingleFrameTiming() const { return m_singleFrameTiming; }
    bool IsShowFrameRate() const { return m_showFrameRate; }

private:
    SSwitches m_switches;
    bool m_audioDisabled = false;
    bool m_gameTimer = false;
    bool m_no3DSound = false;
    bool m_videoPreload = false;
    bool m_singleFrameTiming = false;
    bool m_showFrameRate = false;
    std::vector<std::string> m_unknown;
    bool m_parsed = false;
};
