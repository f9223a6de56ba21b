// The script language: preparation, grammar, values, ranges, substitutions and every error
// message a modder can meet, exactly as the game reports it; then the cache of parsed scripts.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <map>
#include <string>

#include "script/ScriptCache.h"
#include "script/ScriptParser.h"

namespace {

// Exercises the script parser from its static tables up to the cache that keeps parsed scripts.
// The keyword and substitution tables are shared by every parser, so this fixture builds them
// before each of its tests and frees them afterwards; the tests outside it build and free their
// own, directly or through a cache's Init and Free. A script text goes through a fresh parser and
// comes out either as one message, compared word for word, or as events whose triggers and effects
// hold typed values under parameter indices. The cache tests then feed texts from in-memory maps
// and count the reads to tell a remembered result from a repeated one.
class ScriptTables : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CScriptParser::BuildTables(CDStr())); }
    void TearDown() override { CScriptParser::FreeTables(); }

    // The parse result: "ok" or the parser's message.
    static std::string ParseMessage(const std::string& text) {
        // A new parser for each text keeps the events and the error text of one script out of the
        // next result.
        CScriptParser parser;
        EXPECT_TRUE(parser.IsReady());
        return parser.Parse(CDStr(text)) ? "ok" : parser.GetErrorText().Str();
    }
    // The short circuit makes nth count down only on entries with the wanted index, so it picks
    // among repeats of one parameter. For Radius=20.5 followed by Radius=5000, both under index 1,
    // nth = 1 passes the first and returns the second. The result is null when there are too few
    // entries, and callers dereference it at once, so ask only for parameters the script writes.
    static const CDataParam* Param(const CScriptParser::CParsedItem& item, int index, int nth = 0) {
        for (const auto& [i, v] : item.params)
            if (i == index && nth-- == 0) return v.get();
        return nullptr;
    }
};

// The body must bring its own "[then]"; only the event brackets are added here.
std::string Event(const std::string& body) { return "[event_begin]" + body + "[event_end]"; }

// The script is a string because one case is joined at run time, while each message is a literal
// that outlives the table.
struct SErrorCase {
    std::string script;
    const char* message;
};

TEST_F(ScriptTables, EveryErrorIsReportedWithItsItemAndEvent) {
    // A valid event to put in front of a broken one: two copies before it must make the message
    // say event number 3.
    const std::string ok = "[event_begin]AlwaysTrigger<>[then]DestroyObjectEffect<>[event_end]";
    // Items are numbered from 1 through the whole event, across "[then]", so the first effect
    // after one trigger is number 2. Parameters are numbered in two ways. A missing or malformed
    // entry is named by its place in the list, but a value out of range by its parameter index
    // plus one: Radius has index 1, so Radius=2001 is "data element 2" though it is written first.
    // The odd spellings and the double space after "[and]" are part of the expected text, so don't
    // tidy them.
    const SErrorCase cases[] = {
        {"", "Empty Script File found"},
        {"  \r\n\t ", "Empty Script File found"},
        {"AlwaysTrigger<>[then]DestroyObjectEffect<>[event_end]", "No Initial event_begin"},
        {"[event_begin]AlwaysTrigger<>[then]DestroyObjectEffect<>", "Unmatched event_end"},
        {"[event_begin][event_end]", "Empty event string from Event number 1"},
        {"[event_begin]AlwaysTrigger<>DestroyObjectEffect<>[event_end]", "No then from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]DestroyObjectEffect<>[then]DestroyObjectEffect<>[event_end]",
         "More than one then from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[and][then]DestroyObjectEffect<>[event_end]",
         "No open parameter list in Trigger/Effect number 2 from Event number 1"},
        {"[event_begin]AlwaysTrigger<<>[then]DestroyObjectEffect<>[event_end]",
         "Too many open parameter lists in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]AlwaysTrigger<[then]DestroyObjectEffect<>[event_end]",
         "No close parameter list in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>>[then]DestroyObjectEffect<>[event_end]",
         "Too many open parameter lists in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]AlwaysTrigger<[and]ToggleTimerTrigger<>[then]DestroyObjectEffect<>[event_end]",
         "No close parameter list in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]AlwaysTrigger><[then]DestroyObjectEffect<>[event_end]",
         "Missing [and]  in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>x[then]DestroyObjectEffect<>[event_end]",
         "Text after the close of a parameter list in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]alwaystrigger<>[then]DestroyObjectEffect<>[event_end]",
         "Unrecognised Trigger/Effect -alwaystrigger in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]DestroyObjectEffect<>[then]DestroyObjectEffect<>[event_end]",
         "Effect found on LHS of then in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]AlwaysTrigger<>[event_end]",
         "Trigger found on RHS of then in Trigger/Effect number 2 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]DestroyObjectEffect<ApplyToSelf=1,>[event_end]",
         "Missing data element number 2 in Trigger/Effect number 2 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]DestroyObjectEffect<ApplyToSelf>[event_end]",
         "No equals sign in a parameter list data entry number 1 in Trigger/Effect number 2 from Event "
         "number 1"},
        {"[event_begin]AlwaysTrigger<>[then]CarSpinEffect<Axis=1Time=2=3>[event_end]",
         "More than one equals (or missing comma) in a parameter list data entry number 1 in Trigger/Effect "
         "number 2 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]DestroyObjectEffect<applytoself=1>[event_end]",
         "Unrecognised data named :applytoself in Trigger/Effect number 2 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]ForceEffect<ForceDir=1;0;0}>[event_end]",
         "Invalid Vector (no open braket) in Trigger/Effect number 2 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]ForceEffect<ForceDir={1;0;0>[event_end]",
         "Invalid Vector (no close braket) in Trigger/Effect number 2 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]ForceEffect<ForceDir={1;0}>[event_end]",
         "Too many deliminators found in the Vector in Trigger/Effect number 2 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]ForceEffect<ForceDir={1;0;0;0}>[event_end]",
         "Too many deliminators found in the Vector in Trigger/Effect number 2 from Event number 1"},
        {"[event_begin]ProximityTrigger<Excluding=1;2}>[then]DestroyObjectEffect<>[event_end]",
         "Invalid Integer List (no open braket) in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]ProximityTrigger<Excluding={1;2>[then]DestroyObjectEffect<>[event_end]",
         "Invalid Integer List (no close braket) in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]ProximityTrigger<Excluding={1;;2}>[then]DestroyObjectEffect<>[event_end]",
         "Repeated deliminator found in list in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]DestroyObjectEffect<ApplyToSelf=5>[event_end]",
         "Data out of range from data element 1 in Trigger/Effect number 2 from Event number 1"},
        // The third event's first item, index 1: the message is built innermost first.
        {(ok + ok + "[event_begin]ProximityTrigger<Radius=2001>[then]DestroyObjectEffect<>[event_end]")
             .c_str(),
         "Data out of range from data element 2 in Trigger/Effect number 1 from Event number 3"},
        {"[event_begin]AlwaysTrigger<>[then]ForceEffect<ForceMag=nan>[event_end]",
         "Data out of range from data element 3 in Trigger/Effect number 2 from Event number 1"},
        // Too big for a float, and too big for a double too: refused alike, never read as 0.
        {"[event_begin]ProximityTrigger<Radius=1e39>[then]DestroyObjectEffect<>[event_end]",
         "Data out of range from data element 2 in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]ProximityTrigger<Radius=1e400>[then]DestroyObjectEffect<>[event_end]",
         "Data out of range from data element 2 in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]ProximityTrigger<Radius=0.00012e99999999999999999999>[then]DestroyObjectEffect<>"
         "[event_end]",
         "Data out of range from data element 2 in Trigger/Effect number 1 from Event number 1"},
        {"[event_begin]AlwaysTrigger<>[then]CarParamsEffect<Grip=-1e400>[event_end]",
         "Data out of range from data element 4 in Trigger/Effect number 2 from Event number 1"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the script is
    // printed to show which one it was.
    for (const SErrorCase& c : cases) EXPECT_EQ(ParseMessage(c.script), c.message) << c.script;
}

TEST_F(ScriptTables, ScriptsThatParse) {
    // These sit just inside the rules tested above. Radius=5000 would be refused on its own, as
    // 2001 is, but passes here as the second Radius in its list.
    const std::string good[] = {
        "[event_begin]AlwaysTrigger<>[then]DestroyObjectEffect<ApplyToSelf=1>[event_end]",
        // Comments outside events, white space anywhere (also inside keywords and numbers).
        std::string("note [event_begin] Always Trigger < > [then]\r\n\t") +
            "DestroyObjectEffect<Apply ToSelf = 1>[event_end] x",
        "[event_begin]ActionButtonTrigger<ActivationTimes=-1>[then]CarBounceOff<Velocity=30>[event_end]",
        // Only the first of a parameter written twice is range-checked.
        "[event_begin]ProximityTrigger<Radius=10,Radius=5000>[then]DestroyObjectEffect<>[event_end]",
        "[event_begin]PerformanceTrigger<LowerLimit=10,UpperLimit=90>[then]DestroyObjectEffect<>[event_end]",
    };
    for (const std::string& script : good) EXPECT_EQ(ParseMessage(script), "ok") << script;
}

// One script packs in every value type along with the edge cases of each: a repeated parameter, an
// empty list, a trailing separator, a short vector and a fraction given to an integer. The "x" and
// "y" outside the event brackets must leave no trace.
TEST_F(ScriptTables, ValuesAreStoredUnderTheirIndexInScriptOrder) {
    CScriptParser parser;
    ASSERT_TRUE(parser.IsReady());
    ASSERT_TRUE(parser.Parse(CDStr(
        "x[event_begin]ProximityTrigger<Radius=2 0.5,Centre={1;2;3},Excluding={},Self=0,Radius=5000>"
        "[and]PerformanceTrigger<LowerLimit=3,UpperLimit=4>[then]"
        "ForceEffect<ForceDir={1},ForceType=2.7>[and]SpawnEffect<Objects={7;8;},Orientation={-1.5e1;0;+2}>"
        "[event_end]y[event_begin]AlwaysTrigger<>[then]SoundEffect<>[event_end]")));
    const auto& events = parser.GetEvents();
    // The size is asserted because the lines below index both events without checking.
    ASSERT_EQ(events.size(), 2u);
    const auto& prox = events[0].triggers[0];
    EXPECT_EQ(prox.code, 3);
    // Five entries, not four: the repeated Radius is kept as an entry of its own and does not
    // replace the first.
    ASSERT_EQ(prox.params.size(), 5u);
    // White space goes before the number is read, so "2 0.5" becomes 20.5.
    EXPECT_FLOAT_EQ(static_cast<const CScalarDataParam*>(Param(prox, 1))->GetValue(), 20.5f);
    EXPECT_FLOAT_EQ(static_cast<const CScalarDataParam*>(Param(prox, 1, 1))->GetValue(), 5000.0f);
    EXPECT_EQ(static_cast<const CVectorDataParam*>(Param(prox, 5))->GetValue(), CVector(1, 2, 3));
    // Empty braces give a list with no values, not a list holding one zero.
    EXPECT_TRUE(static_cast<const CAssetListDataParam*>(Param(prox, 7))->GetValues().empty());
    EXPECT_EQ(static_cast<const CIntDataParam*>(Param(prox, 6))->GetValue(), 0);
    const auto& perf = events[0].triggers[1];
    EXPECT_EQ(perf.code, 6);
    // LowerLimit and UpperLimit share index 0, so only their order in the script tells them apart.
    // Code that looks up by index alone finds just the first.
    EXPECT_EQ(perf.params[0].first, 0);
    EXPECT_EQ(perf.params[1].first, 0);
    const auto& force = events[0].effects[0];
    // A vector with a single component is accepted: {1} reads as (1, 0, 1), with y zero and the
    // number in both x and z. Two or four components are errors, as tested above.
    EXPECT_EQ(static_cast<const CVectorDataParam*>(Param(force, 1))->GetValue(), CVector(1, 0, 1));
    // An integer parameter drops the fraction and does not round, so 2.7 gives 2.
    EXPECT_EQ(static_cast<const CIntDataParam*>(Param(force, 0))->GetValue(), 2);
    const auto& spawn = events[0].effects[1];
    // The separator after 8 opens one more element, which is empty and reads as 0. Two separators
    // in a row are an error instead.
    EXPECT_EQ(static_cast<const CAssetListDataParam*>(Param(spawn, 0))->GetValues(),
              (std::vector<uint32_t>{7, 8, 0}));
    // Vector components take exponents and a leading plus: -1.5e1 is -15 and +2 is 2.
    EXPECT_EQ(static_cast<const CVectorDataParam*>(Param(spawn, 13))->GetValue(), CVector(-15, 0, 2));
    EXPECT_EQ(events[1].triggers[0].code, 0);
    EXPECT_EQ(events[1].effects[0].code, 11);
    EXPECT_TRUE(events[1].effects[0].params.empty());
}

TEST_F(ScriptTables, NumbersReadTheSameInEveryLocale) {
    // Each text is read both ways, and the two readers part at the exponent: "1e3" is 1000 as a
    // float, but the integer reader stops at the "e" and gives 1. Integers clamp to the 32-bit
    // limits, while floats overflow to infinity, which a range check can refuse, and underflow to
    // 0. Text that doesn't start with a number gives 0, and anything after the number is ignored,
    // as in "7x".
    struct SCase {
        const char* text;
        float scalar;
        int32_t integer;
    } cases[] = {
        {"0.5", 0.5f, 0},
        {"12.7", 12.7f, 12},
        {"-3", -3.0f, -3},
        {"+4", 4.0f, 4},
        {"abc", 0.0f, 0},
        {"", 0.0f, 0},
        {"1e3", 1000.0f, 1},
        {"7x", 7.0f, 7},
        {"99999999999", 1e11f, INT32_MAX},
        {"-99999999999", -1e11f, INT32_MIN},
        {"--1", 0.0f, 0},
        {"1e400", INFINITY, 1},
        {"-1e400", -INFINITY, -1},
        {"123456e-400", 0.0f, 123456},
        {"0.00005e-400", 0.0f, 0},
        {"1e-400000000000000000000", 0.0f, 1},
    };
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the next setlocale call may overwrite the string that the query
    // returned.
    const std::string saved = old ? old : "C";
    // A decimal-comma locale when the machine has one; the reading must not change either way.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // If the machine lacks that locale, setlocale changes nothing and the same cases run under the
    // current one.
    for (const SCase& c : cases) {
        EXPECT_FLOAT_EQ(scriptnum::ReadFloat(c.text), c.scalar) << c.text;
        EXPECT_EQ(scriptnum::ReadInt(c.text), c.integer) << c.text;
    }
    // Still under the changed locale, so writing must use a point as well, not only reading.
    EXPECT_EQ(scriptnum::FormatFloat(0.5f), "0.5");
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are EXPECTs, so a failed one still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(ScriptTables, KeywordTableHoldsEveryCodeInOrder) {
    std::vector<int> codes;
    for (const auto& k : CScriptParser::Keywords()) codes.push_back(k.code);
    // The codes have gaps (4, 8, 9, 13 and 14 are absent), so a code is not a position in the
    // table: 18 is the entry at position 13. Look keywords up with FindKeyword, which returns null
    // for a gap.
    EXPECT_EQ(codes,
              (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
    EXPECT_EQ(CScriptParser::FindKeyword(18)->keyword.Str(), "ParticlesEffects");
    EXPECT_EQ(CScriptParser::FindKeyword(4), nullptr);
}

TEST(ScriptParserTables, NothingParsesWithoutTables) {
    // The tables are static, so they are freed first to make the outcome independent of the tests
    // run before.
    CScriptParser::FreeTables();
    CScriptParser parser;
    EXPECT_FALSE(parser.IsReady());
}

TEST(ScriptParserTables, SubstitutionsReplaceEveryKeyAndRefuseEndlessPairs) {
    // Records are split by "#", and key from replacement by ":"; the spaces around ALWAYS must not
    // become part of the key.
    ASSERT_TRUE(CScriptParser::BuildTables(
        CDStr("BOOM:DestroyObjectEffect<ApplyToSelf=1># ALWAYS : AlwaysTrigger<>")));
    CScriptParser parser;
    ASSERT_TRUE(parser.IsReady());
    EXPECT_TRUE(parser.Parse(CDStr("[event_begin]ALWAYS[then]BOOM[and]BOOM[event_end]")))
        << parser.GetErrorText().Str();
    ASSERT_EQ(parser.GetEvents().size(), 1u);
    // Both BOOMs must be replaced. One left over would have no parameter list and would fail the
    // parse.
    EXPECT_EQ(parser.GetEvents()[0].effects.size(), 2u);
    CScriptParser::FreeTables();

    // Malformed records fail the build; the keyword list stays built all the same.
    for (const char* bad : {"A:B#C", "A:B:C", "A:xAx", ":B"}) {
        // In turn: a record without a colon, one with two colons, a replacement that contains its
        // own key, and an empty key.
        EXPECT_FALSE(CScriptParser::BuildTables(CDStr(bad))) << bad;
        EXPECT_TRUE(CScriptParser::TablesBuilt());
        CScriptParser::FreeTables();
    }

    // A pair that rebuilds its key across the join (each "a" doubles the "b"s after it) stops
    // at the pass's bounds instead of running for ever.
    ASSERT_TRUE(CScriptParser::BuildTables(CDStr("ab:bba")));
    // This pair passes the build because "bba" does not itself contain "ab"; the key only
    // reappears with an "a" standing before it. "aab" becomes "abba", then "bbaba", then "bbbbaa".
    CScriptParser looping;
    looping.IsReady();
    // Each of the 40 "a"s doubles the "b"s it passes, so a full run would need 2^40 of them.
    CDStr text(std::string(40, 'a') + "b");
    // Reaching the bound is not reported as a failure; the text is simply left at 65536 characters
    // or fewer.
    EXPECT_TRUE(looping.ApplySubstitutions(text));
    EXPECT_LE(text.size(), std::size_t(1) << 16);
    CScriptParser::FreeTables();
}

// ---- the cache ----------------------------------------------------------------------------

struct FakeTexts : CScriptTexts {
    std::map<int, std::string> objects, files;
    // Object and file requests count into the same map, so a test must not use one id for both
    // kinds if it checks the counts.
    std::map<int, int> reads;
    bool GetScriptText(int id, CDStr& text) override {
        // Counted before the lookup, so that requests for missing scripts show up too.
        ++reads[id];
        auto it = objects.find(id);
        if (it == objects.end()) return false;
        text = CDStr(it->second);
        return true;
    }
    // Every id gets a path, even one without a script; the cache's report on a broken object
    // script quotes it.
    bool GetScriptPath(int id, CDStr& path) override {
        path = CDStr("objects/" + std::to_string(id) + ".msc");
        return true;
    }
    bool LoadScriptAsset(int id, CDStr& text) override {
        ++reads[id];
        auto it = files.find(id);
        if (it == files.end()) return false;
        text = CDStr(it->second);
        return true;
    }
};

TEST(ScriptCache, ParsesEachScriptOnceAndRemembersFailures) {
    FakeTexts texts;
    // One id for each outcome: 100 parses, 101 is malformed, 102 exists but is empty, and 103,
    // left out here, cannot be read.
    texts.objects = {{100, Event("AlwaysTrigger<>[then]SoundEffect<>")}, {101, "broken"}, {102, ""}};
    texts.files = {{50069, Event("AlwaysTrigger<>[then]CarSpinEffect<Axis=1>")}, {50070, "[event_begin]"}};
    CScriptCache cache(&texts);
    ASSERT_TRUE(cache.Init());

    const auto* good = cache.GetScript(100);
    ASSERT_NE(good, nullptr);
    // The same pointer, not just an equal script: the second request must hand back the stored
    // result.
    EXPECT_EQ(cache.GetScript(100), good);
    EXPECT_EQ(cache.GetScript(101), nullptr);
    EXPECT_NE(cache.GetLastReport().find("No Initial event_begin"), std::string::npos);
    EXPECT_NE(cache.GetLastReport().find("objects/101.msc, object ID 101"), std::string::npos);
    EXPECT_EQ(cache.GetScript(101), nullptr);
    EXPECT_EQ(cache.GetScript(102), nullptr);
    EXPECT_EQ(cache.GetScript(103), nullptr);  // missing
    EXPECT_EQ(cache.GetScript(103), nullptr);
    // One read each after two requests for 100, 101 and 103: failures are remembered like
    // successes, and for object scripts that includes a missing text.
    for (int id : {100, 101, 102, 103}) EXPECT_EQ(texts.reads[id], 1) << id;

    ASSERT_NE(cache.GetScriptByFileId(50069), nullptr);
    EXPECT_EQ(cache.GetScriptByFileId(50070), nullptr);
    // File scripts are reported by their file ID alone, without the path that object scripts get.
    EXPECT_EQ(cache.GetLastReport(), "Unmatched event_end : From scriptFileID 50070");
    EXPECT_EQ(cache.GetScriptByFileId(50070), nullptr);
    EXPECT_EQ(texts.reads[50070], 1);
    // A file that cannot be read is read again on the next request.
    EXPECT_EQ(cache.GetScriptByFileId(50071), nullptr);
    EXPECT_EQ(cache.GetScriptByFileId(50071), nullptr);
    EXPECT_EQ(texts.reads[50071], 2);

    // Free must release the shared tables as well as every parser the cache holds, which the live
    // count would reveal.
    cache.Free();
    EXPECT_FALSE(CScriptParser::TablesBuilt());
    EXPECT_EQ(CScriptParser::LiveCount(), 0);
}

TEST(ScriptCache, WithoutTablesOrTextsNothingIsParsedOrRecorded) {
    FakeTexts texts;
    texts.objects = {{100, Event("AlwaysTrigger<>[then]SoundEffect<>")}};
    CScriptCache notInitialised(&texts);
    // Without tables the request fails, but the failure must not be stored, or the request after
    // Init would still return null.
    EXPECT_EQ(notInitialised.GetScript(100), nullptr);
    ASSERT_TRUE(notInitialised.Init());
    EXPECT_NE(notInitialised.GetScript(100), nullptr);  // nothing was recorded before
    notInitialised.Free();

    // Init needs only the tables, so it succeeds without a source of texts; the lookup is what
    // comes back null.
    CScriptCache noAssets(nullptr);
    ASSERT_TRUE(noAssets.Init());
    EXPECT_EQ(noAssets.GetScript(100), nullptr);
    noAssets.Free();
}

}  // namespace
