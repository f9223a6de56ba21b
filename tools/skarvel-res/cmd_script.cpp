// Event scripts: "script-check" parses a script as the game does and lists its events.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Command.h"
#include "platform/fs.h"
#include "script/ScriptParser.h"

namespace {

// No script is anywhere near this long; a bigger file is refused before it is read.
constexpr std::uintmax_t kLongestScript = 1 << 20;

// Joins the keywords with commas and no spaces. A code without a keyword is printed as its number,
// and an empty list gives an empty column.
std::string Keywords(const std::vector<CScriptParser::CParsedItem>& items) {
    std::string out;
    for (const CScriptParser::CParsedItem& item : items) {
        const CScriptParser::CKeyword* keyword = CScriptParser::FindKeyword(item.code);
        if (!out.empty()) out += ',';
        out += keyword ? keyword->keyword.Str() : std::to_string(item.code);
    }
    return out;
}

int RunScriptCheck(const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    const std::string& path = args[0];
    std::error_code ec;
    // The overload with an error code is used so that a missing file sets ec instead of throwing.
    const std::uintmax_t length = std::filesystem::file_size(path, ec);
    std::vector<uint8_t> bytes;
    // ec is tested first because length means nothing after an error. A file of exactly 1048576
    // bytes is still accepted.
    if (ec || length > kLongestScript || !pf::ReadWholeFile(path, bytes)) {
        std::fprintf(stderr, "skarvel-res: %s: cannot be read as a script\n", path.c_str());
        return 1;
    }
    // The game reads a script up to its first zero byte.
    std::string text(bytes.begin(), bytes.end());
    // Cuts the text at the first zero byte, so the five bytes a, b, 0, c, d leave "ab". Without a
    // zero byte the length stays as it is.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    CScriptParser::BuildTables(CDStr());
    int status = 0;
    {
        // The inner block destroys the parser and its events before FreeTables runs; the tables
        // have to outlive both the parsing and the keyword lookups.
        CScriptParser parser;
        parser.IsReady();
        if (parser.Parse(CDStr(text))) {
            std::printf("ok\n");
            int number = 1;
            for (const CScriptParser::CParsedEvent& event : parser.GetEvents())
                std::printf("%d\t%s\t%s\n", number++, Keywords(event.triggers).c_str(),
                            Keywords(event.effects).c_str());
        } else {
            // The parser's message is this command's result, so it goes to stdout, unlike the
            // message for an unreadable file.
            std::printf("%s\n", parser.GetErrorText().Str().c_str());
            status = 1;
        }
    }
    CScriptParser::FreeTables();
    return status;
}

// The doubled backslashes print a literal \t in the format line, while the example lines hold real
// tabs.
constexpr const char* kHelp =
    "  FILE  an event script (.msc, or a script file asset)\n"
    "\nParses the script as the game does. Output: `ok`, then one line per event:\n"
    "  <event number>\\t<trigger keywords, comma-separated>\\t<effect keywords, comma-separated>\n"
    "or the parser's message (naming the error, the item and the event) and exit status 1; the\n"
    "game then runs no events for objects of that type.\n"
    "\nExample: skarvel-res script-check geyser.msc\n"
    "  ok\n"
    "  1\tPulsedTimerTrigger\tParticlesEffects\n"
    "  2\tToggleTimerTrigger,ProximityTrigger\tForceEffect,EventCreateEffect\n";

skarvelres::SubcommandRegistrar reg({"script-check", "script-check FILE",
                                     "an event script parsed as the game parses it", kHelp, RunScriptCheck});

}  // namespace
