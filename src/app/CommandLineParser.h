#pragma once
// The game's command-line switches. Options are plain case-sensitive texts found anywhere in
// the command line, in any order, with or without blanks between them.

#include "app/DStr.h"

class CCommandLineParser {
public:
    CCommandLineParser() = default;
    virtual ~CCommandLineParser() = default;

    void Parse(CDStr commandLine);
    void ClearParsed() { m_parsed = false; }
    bool IsParsed() const { return m_parsed; }

    bool GetFilesFlag() const { return m_files; }                   // "/FILES"
    bool IsDebugInfo() const { return m_debugInfo; }                // "/DEBUGINFO"
    bool IsWindowed() const { return m_windowed; }                  // "/WINDOWED"
    bool IsFreeForm() const { return m_freeForm; }                  // "/FREEFORM"
    bool IsRestart() const { return m_restart; }                    // "RESTART"
    bool IsLoadText() const { return m_loadText; }                  // "/LOAD_TEXT"
    bool GetResFilesFlag() const { return m_resFiles; }             // "/RES_FILES" on, "/NORES" off
    bool GetBinaryMeshFlag() const { return m_binaryMesh; }         // likewise
    bool IsQFTest() const { return m_qfTest; }                      // "/QFTEST"
    bool GetQafToQbfFlag() const { return m_qafToQbf; }             // "/QAFTOQBF"
    bool IsNoIntroVideo() const { return m_noIntroVideo; }          // "/NOINTROVIDEO"
    bool IsAllAI() const { return m_allAI; }                        // "/ALLAI" (nothing reads it)
    bool IsPrintingDisabled() const { return m_printingDisabled; }  // "/NOPRINT"
    // The content build's learning runs: computer drivers adjust and save their corner speeds.
    bool IsLearning() const { return m_learning; }  // "/LEARN_CORNERS"

    // Switches no option sets: false for the whole run.
    bool IsAudioDisabled() const { return m_audioDisabled; }
    bool IsGameTimerEnabled() const { return m_gameTimer; }
    bool IsNo3DSound() const { return m_no3DSound; }
    bool IsVideoPreload() const { return m_videoPreload; }
    bool IsSingleFrameTiming() const { return m_singleFrameTiming; }
    bool IsShowFrameRate() const { return m_showFrameRate; }

private:
    bool m_files = false;
    bool m_debugInfo = false;
    bool m_windowed = false;
    bool m_freeForm = false;
    bool m_restart = false;
    bool m_loadText = false;
    bool m_resFiles = true;
    bool m_binaryMesh = true;
    bool m_qfTest = false;
    bool m_qafToQbf = false;
    bool m_noIntroVideo = false;
    bool m_allAI = false;
    bool m_learning = false;
    bool m_audioDisabled = false;
    bool m_printingDisabled = false;
    bool m_gameTimer = false;
    bool m_no3DSound = false;
    bool m_videoPreload = false;
    bool m_singleFrameTiming = false;
    bool m_showFrameRate = false;
    bool m_parsed = false;
};
