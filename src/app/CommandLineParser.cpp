#include "app/CommandLineParser.h"

void CCommandLineParser::Parse(CDStr commandLine) {
    auto has = [&commandLine](const char* option) { return commandLine.find(option) != CDStr::npos; };
    // The order matters: "/NORES" comes after "/RES_FILES" and wins over it.
    if (has("/FILES")) m_files = true;
    if (has("/DEBUGINFO")) m_debugInfo = true;
    if (has("/WINDOWED")) m_windowed = true;
    if (has("/FREEFORM")) m_freeForm = true;
    if (has("RESTART")) m_restart = true;
    if (has("/LOAD_TEXT")) m_loadText = true;
    if (has("/RES_FILES")) {
        m_resFiles = true;
        m_binaryMesh = true;
    }
    if (has("/QFTEST")) m_qfTest = true;
    if (has("/QAFTOQBF")) m_qafToQbf = true;
    if (has("/NORES")) {
        m_resFiles = false;
        m_binaryMesh = false;
    }
    if (has("/NOINTROVIDEO")) m_noIntroVideo = true;
    if (has("/ALLAI")) m_allAI = true;
    if (has("/LEARN_CORNERS")) m_learning = true;
    // Runs that must never reach a printer (scripted runs on a machine that has one).
    if (has("/NOPRINT")) m_printingDisabled = true;
    m_parsed = true;
}
