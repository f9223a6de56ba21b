#include "app/CommandLineParser.h"

namespace {

// Every option text in the order of the tests: "/NORES" comes after "/RES_FILES" and wins over
// it. "RESTART" is the word the game adds itself when it restarts.
struct SOption {
    const char* text;
    void (*set)(CCommandLineParser::SSwitches&);
};

const SOption kOptions[] = {
    {"/FILES", [](CCommandLineParser::SSwitches& s) { s.files = true; }},
    {"/DEBUGINFO", [](CCommandLineParser::SSwitches& s) { s.debugInfo = true; }},
    {"/WINDOWED", [](CCommandLineParser::SSwitches& s) { s.windowed = true; }},
    {"/FREEFORM", [](CCommandLineParser::SSwitches& s) { s.freeForm = true; }},
    {"RESTART", [](CCommandLineParser::SSwitches& s) { s.restart = true; }},
    {"/LOAD_TEXT", [](CCommandLineParser::SSwitches& s) { s.loadText = true; }},
    {"/RES_FILES", [](CCommandLineParser::SSwitches& s) { s.resFiles = s.binaryMesh = true; }},
    {"/QFTEST", [](CCommandLineParser::SSwitches& s) { s.qfTest = true; }},
    {"/QAFTOQBF", [](CCommandLineParser::SSwitches& s) { s.qafToQbf = true; }},
    {"/NORES", [](CCommandLineParser::SSwitches& s) { s.resFiles = s.binaryMesh = false; }},
    {"/NOINTROVIDEO", [](CCommandLineParser::SSwitches& s) { s.noIntroVideo = true; }},
    {"/ALLAI", [](CCommandLineParser::SSwitches& s) { s.allAI = true; }},
    {"/LEARN_CORNERS", [](CCommandLineParser::SSwitches& s) { s.learning = true; }},
    // Runs that must never reach a printer (scripted runs on a machine that has one).
    {"/NOPRINT", [](CCommandLineParser::SSwitches& s) { s.printingDisabled = true; }},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

void CCommandLineParser::Parse(CDStr commandLine) {
    const std::string& line = commandLine.Str();
    for (const SOption& option : kOptions)
        if (line.find(option.text) != std::string::npos) option.set(m_switches);

    // A word that holds no option sets nothing: most likely a switch mistyped or in lower case,
    // which the player is told about (the game starts all the same).
    m_unknown.clear();
    for (std::size_t at = 0; at < line.size();) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        std::size_t end = at;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        if (end > at) {
            const std::string word = line.substr(at, end - at);
            bool known = false;
            for (const SOption& option : kOptions)
                known = known || word.find(option.text) != std::string::npos;
            if (!known) m_unknown.push_back(word);
        }
        at = end;
    }
    m_parsed = true;
}

std::string CCommandLineParser::SwitchList() {
    std::string list;
    for (const SOption& option : kOptions) {
        if (option.text[0] != '/') continue;
        if (!list.empty()) list += ' ';
        list += option.text;
    }
    return list;
}
