/*
 * Turns the text of a script into events, each a list of triggers and a list of effects with typed
 * parameters. Parse strips whitespace, applies the substitution pairs and cuts the text into
 * events, then items, then name=value entries, which are matched against a static keyword table
 * and checked against its ranges. BuildTables must have filled that table first, and since the
 * parsers share it, it must not be rebuilt or freed during a parse. Errors travel as
 * CParserException, gain their item and event number on the way up, and end in Parse as a false
 * result and an error text.
 */
#include "script/ScriptParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <list>

namespace {

// One parameter a keyword accepts. The index is what a parsed value is stored under, so it may
// have gaps and need not follow the position in the row. The bounds are doubles so that one row
// type serves both whole and fractional parameters.
struct SParamRow {
    const char* name;
    int kind;
    int index;
    double min, max, def;
};

struct SKeywordRow {
    const char* keyword;
    int code;
    std::vector<SParamRow> params;
};

// Short names keep the rows of the table below readable.
constexpr int S = CScriptParser::kScalar;
constexpr int I = CScriptParser::kInt;
constexpr int V = CScriptParser::kVector;
constexpr int L = CScriptParser::kAssetList;

// The vocabulary of scripts in table order. Keywords and names are the ones scripts in the wild
// use, spelling included ("ParticlesEffects", "CarCrazyFX"). Vectors and id lists have no range.
// clang-format off
const std::vector<SKeywordRow>& KeywordRows() {
    using namespace scriptcode;
    // Each parameter reads name, kind, index, minimum, maximum, default. For example,
    // VelocityTrigger<MinVelocity=5,MaxVelocity=40> is parsed into the values 5 under index 0 and
    // 40 under index 1, and a MaxVelocity of 1001 is refused. Changing an index changes what the
    // readers of the parsed events find under it.
    static const std::vector<SKeywordRow> rows = {
        {"AlwaysTrigger", kAlwaysTrigger, {}},
        {"PulsedTimerTrigger", kPulsedTimerTrigger, {{"TimeVar", I, 0, 0, 500000, 1000}, {"TimeLimit", I, 1, 0, 500000, 1000},
                                                     {"Offset", I, 2, 0, 500000, 1000}}},
        {"ToggleTimerTrigger", kToggleTimerTrigger, {{"OnTime", I, 0, 0, 500000, 1000}, {"OffTime", I, 1, 0, 500000, 1000}}},
        {"ProximityTrigger", kProximityTrigger, {{"ProxType", I, 0, 0, 1, 0}, {"Radius", S, 1, 0, 2000, 20},
                                                 {"XSize", S, 2, 0, 2000, 20}, {"YSize", S, 3, 0, 2000, 20},
                                                 {"ZSize", S, 4, 0, 2000, 20}, {"Centre", V, 5, 0, 0, 0},
                                                 {"Self", I, 6, 0, 1, 0}, {"Excluding", L, 7, 0, 0, 0}}},
        {"VelocityTrigger", kVelocityTrigger, {{"MinVelocity", S, 0, 0, 1000, 0}, {"MaxVelocity", S, 1, 0, 1000, 20}}},
        // Both limits share index 0, as scripts have always stored them.
        {"PerformanceTrigger", kPerformanceTrigger, {{"LowerLimit", I, 0, 0, 100, 0}, {"UpperLimit", I, 0, 0, 100, 0}}},
        {"ActionButtonTrigger", kActionButtonTrigger, {{"ActivationTimes", I, 0, -1, 100, 1}}},
        {"ForceEffect", kForceEffect, {{"ForceType", I, 0, 0, 3, 0}, {"ForceDir", V, 1, 0, 0, 0},
                                       {"ForceMag", S, 2, 0, 100, 0}, {"ForceFreq", S, 3, 0, 100, 0}}},
        {"SoundEffect", kSoundEffect, {{"Flags", I, 0, 1, 7, 1}, {"TickDelay", I, 1, 0, 100000, 0},
                                       {"Volume", I, 2, 1, 100, 100}, {"Pitch", I, 3, 20, 200, 100},
                                       {"Sounds", L, 5, 0, 0, 0}, {"PosType", I, 6, 2, 3, 2},
                                       {"DimOthers", I, 7, 0, 1, 0}, {"Priority", I, 8, 1, 100, 50},
                                       {"Distance", I, 9, 16, 100, 100}, {"Volume2", I, 10, 1, 100, 100}}},
        {"SpawnEffect", kSpawnEffect, {{"Objects", L, 0, 0, 0, 0}, {"Position", V, 1, 0, 0, 0},
                                       {"Velocity", V, 2, 0, 0, 0}, {"RandomPosX", I, 3, 0, 1, 0},
                                       {"RandomPosY", I, 4, 0, 1, 0}, {"RandomPosZ", I, 5, 0, 1, 0},
                                       {"RandomVelX", I, 6, 0, 1, 0}, {"RandomVelY", I, 7, 0, 1, 0},
                                       {"RandomVelZ", I, 8, 0, 1, 0}, {"LifeTime", I, 9, -1, 100000, 10000},
                                       {"LifeTimeVar", I, 10, 0, 10000, 1000}, {"TimeDelay", I, 11, 1, 10000, 1000},
                                       {"RandomOrientation", I, 12, 0, 1, 0}, {"Orientation", V, 13, 0, 0, 0},
                                       {"TimeDelayVar", I, 14, 0, 1, 0}, {"OnTrackOnly", I, 15, 0, 1, 1}}},
        {"EventCreateEffect", kEventCreateEffect, {{"FileID", I, 0, 0, 100000, 1000}, {"Lifetime", I, 1, 0, 100000, 1000}}},
        {"CarParamsEffect", kCarParamsEffect, {{"Acceleration", S, 0, -100, 100, 0}, {"Braking", S, 1, -100, 100, 0},
                                               {"Steering", S, 2, -100, 100, 0}, {"Grip", S, 3, -100, 100, 0},
                                               {"SideGrip", S, 4, -100, 100, 0}, {"MaxSpeed", S, 5, -100, 100, 0},
                                               {"SlideAngle", S, 6, -100, 100, 0}, {"Lifetime", I, 7, 0, 100000, 1000},
                                               {"Self", I, 8, 0, 1, 1}}},
        {"DestroyObjectEffect", kDestroyObjectEffect, {{"ApplyToSelf", I, 0, 0, 1, 1}}},
        {"ParticlesEffects", kParticlesEffect, {{"FileID", I, 0, 0, 100000, 1000}, {"Offset", V, 1, 0, 0, 0},
                                                {"Lifetime", I, 2, 0, 100000, 1000}, {"Attached", I, 3, 0, 1, 1}}},
        {"CarSpinEffect", kCarSpinEffect, {{"Axis", I, 0, 0, 4, 0}, {"Time", I, 1, 0, 100000, 1000},
                                           {"Angle", I, 2, 0, 10000, 1000}}},
        {"CarRumbleEffect", kCarRumbleEffect, {{"Intensity", S, 0, 0, 100, 0}, {"Time", I, 1, 0, 100000, 1000}}},
        {"CarPickupEffect", kCarPickupEffect, {{"Type", I, 0, 0, 100000, 1000}, {"Time", I, 1, 0, 10000000, 1000}}},
        {"CarOnTwoWheelsEffect", kCarOnTwoWheelsEffect, {{"Type", I, 0, 0, 1, 0}, {"Time", I, 1, 0, 10000000, 1000}}},
        {"CarCrazyFX", kCarCrazyEffect, {{"Type", I, 0, 0, 3, 0}, {"Time", I, 1, 0, 20000, 10000}}},
        {"CarBounceOff", kCarBounceOffEffect, {{"Velocity", S, 0, 0, 30, 1}}},
    };
    return rows;
}
// clang-format on

// Static state of the parser: the keyword list, the substitution pairs, the built flag.
struct STables {
    std::vector<CScriptParser::CKeyword> keywords;
    std::vector<std::pair<std::string, std::string>> substitutions;
    bool built = false;
};

// Held inside a function so that the tables exist at first use, whatever order the static objects
// of the program are set up in.
STables& Tables() {
    static STables tables;
    return tables;
}

int g_liveParsers = 0;

// Bounds of the substitution pass: a text never grows beyond this, and one pair replaces at most
// this often, whatever the pairs say (a pair can rebuild its key across the join for ever).
constexpr std::size_t kLongestPreparedText = 1 << 16;
constexpr int kMostReplacements = 10000;

// Whitespace goes from everywhere, also from inside names and numbers, so "1 000" is later read as
// 1000. The steps after this one can therefore compare names and brackets exactly.
void StripWhitespace(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    text.swap(out);
}

// The pieces are copies, so they do not depend on the text that was cut.
std::list<std::string> SplitAt(const std::string& text, char separator) {
    std::list<std::string> out;
    for (const CDStr& piece : CDStr(text).Split(separator)) out.push_back(piece.Str());
    return out;
}

// Being noreturn, it lets the callers go on below a check as if its condition held; the positions
// and pointers they use rest on that.
[[noreturn]] void Fail(std::string text) { throw CScriptParser::CParserException(std::move(text)); }

}  // namespace

// ---- numbers ------------------------------------------------------------------------------

namespace scriptnum {

namespace {

// The power of ten of a decimal number's first significant digit ("123.4" 2, "0.05" -2,
// "7e400" 400), held within a few billion whatever the text; 0 for a number that is all zeros.
// text is a whole number as from_chars matched it: digits, a point, an exponent.
long long DecimalOrder(std::string_view text) {
    // Far beyond any real exponent, yet small enough that ten times it plus a digit still fits in
    // a long long.
    constexpr long long kFar = 4'000'000'000LL;
    std::size_t at = 0;
    // The first digit after the point has order -1, and each zero before the first significant
    // digit lowers it by one: "0.05" passes one such zero and ends at -2.
    long long order = -1;  // for leading zeros after the point
    bool seenPoint = false, significant = false;
    long long digitsBeforePoint = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.') {
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (!seenPoint) {
                // Leading zeros do not count, so "007" has one digit before the point.
                if (significant || c != '0') {
                    significant = true;
                    digitsBeforePoint = std::min(digitsBeforePoint + 1, kFar);
                }
            } else if (!significant) {
                if (c != '0') {
                    significant = true;
                    break;
                }
                order = std::max(order - 1, -kFar);
            }
        } else {
            break;
        }
    }
    if (!significant) return 0;
    // A number with digits before the point takes its order from their count: "123.4" has three,
    // which gives 2. Otherwise the order found after the point stands.
    if (digitsBeforePoint > 0) order = digitsBeforePoint - 1;
    while (at < text.size() && text[at] != 'e' && text[at] != 'E') ++at;
    if (at < text.size()) {
        ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        long long exponent = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            exponent = std::min(exponent * 10 + (text[at] - '0'), kFar);
        // The written exponent shifts the order found so far: "0.0005e3" has -4 from its digits
        // and ends at -1.
        order += negative ? -exponent : exponent;
    }
    return order;
}

}  // namespace

// Reads the number at the start of the text and ignores what follows, so "12abc" gives 12; a text
// without a number gives 0. The sign is taken off here because from_chars does not accept a plus.
// The words for infinity and NaN are read too, which is why the range check has to deal with them.
float ReadFloat(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // A second sign is no number, as the standard conversion sees it.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) return 0.0f;
    float value = 0.0f;
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too big gives infinity, too small zero: the ranges refuse the one and take the other.
        // Past the range of a double too (1e400) it is the same: the number's order decides.
        value = DecimalOrder(std::string_view(first, static_cast<std::size_t>(ptr - first))) > 0
                    ? std::numeric_limits<float>::infinity()
                    : 0.0f;
    } else if (ec != std::errc()) {
        return 0.0f;
    }
    // The sign goes back on last, so "-1e400" becomes minus infinity and falls below any finite
    // minimum.
    return negative ? -value : value;
}

// Reads an optional sign and the digits after it and stops at the first other character: "12.7"
// gives 12, and a text without digits gives 0. Numbers too big for 32 bits end at the nearest
// limit.
int32_t ReadInt(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at) return 0;
    int64_t value = 0;
    for (std::size_t i = at; i < end; ++i) {
        value = value * 10 + (text[i] - '0');
        // Anything above this lies outside both limits, so the remaining digits cannot change the
        // result. "99999999999" stops at 9999999999 and comes out as 2147483647. Stopping also
        // keeps the 64-bit value from overflowing on a long row of digits.
        if (value > int64_t(1) << 32) break;  // saturates below
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Without a format or precision, to_chars writes the shortest text that reads back as the same
// float, with a point whatever the locale.
std::string FormatFloat(float value) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string("0");
}

}  // namespace scriptnum

// ---- ranges -------------------------------------------------------------------------------

bool CScriptParser::CIntDataRange::Check(CDataParam& value) const {
    // A value of another kind passes, which also keeps the cast below to values that really are
    // integers.
    if (value.GetKind() != CDataParam::Kind::Int) return true;
    // A reference into the parameter, so the limits below are written into the value itself. The
    // false result still tells that it was out of range: 150 against 1 to 100 becomes 100 and
    // returns false.
    int32_t& v = static_cast<CIntDataParam&>(value).Value();
    if (v < m_min) {
        v = m_min;
        return false;
    }
    if (v > m_max) {
        v = m_max;
        return false;
    }
    return true;
}

bool CScriptParser::CScalarDataRange::Check(CDataParam& value) const {
    if (value.GetKind() != CDataParam::Kind::Scalar) return true;
    float& v = static_cast<CScalarDataParam&>(value).Value();
    if (!(v >= m_min)) {  // also a NaN
        v = m_min;
        return false;
    }
    if (v > m_max) {
        v = m_max;
        return false;
    }
    return true;
}

// ---- tables -------------------------------------------------------------------------------

bool CScriptParser::BuildTables(CDStr substitutions) {
    STables& t = Tables();
    t.keywords.clear();
    t.substitutions.clear();
    // Each row is copied into a CKeyword. Only the whole and fractional kinds get a range object;
    // vectors and id lists keep a null one, which CheckRanges skips.
    for (const SKeywordRow& row : KeywordRows()) {
        CKeyword keyword;
        keyword.code = row.code;
        keyword.keyword = CDStr(row.keyword);
        for (const SParamRow& p : row.params) {
            CParamDesc desc;
            desc.name = CDStr(p.name);
            desc.kind = p.kind;
            desc.index = p.index;
            if (p.kind == kInt)
                desc.range = std::make_unique<CIntDataRange>(int32_t(p.min), int32_t(p.max), int32_t(p.def));
            else if (p.kind == kScalar)
                desc.range = std::make_unique<CScalarDataRange>(float(p.min), float(p.max), float(p.def));
            keyword.params.push_back(std::move(desc));
        }
        t.keywords.push_back(std::move(keyword));
    }
    // Set before the pairs are read: a malformed record makes the result false, but the keywords
    // and the pairs accepted before it remain.
    t.built = true;

    std::string text = substitutions.Str();
    if (text.empty()) return true;
    // Script texts lose their whitespace before the keys are searched for, so a key that kept its
    // own could not be found.
    StripWhitespace(text);
    // Records are parted by "#" and each is a key and a value around one colon: "Fast:40#Slow:5"
    // gives the pairs Fast to 40 and Slow to 5.
    for (const std::string& piece : SplitAt(text, '#')) {
        // A "#" at the end or two in a row are no error.
        if (piece.empty()) continue;
        const std::size_t colon = piece.find(':');
        if (colon == std::string::npos || piece.find(':', colon + 1) != std::string::npos) return false;
        std::string key = piece.substr(0, colon);
        std::string value = piece.substr(colon + 1);
        // A value that holds its key (an empty key is in every value) would be replaced again
        // without end: refused like any malformed record.
        if (value.find(key) != std::string::npos) return false;
        t.substitutions.emplace_back(std::move(key), std::move(value));
    }
    return true;
}

void CScriptParser::FreeTables() {
    STables& t = Tables();
    if (!t.built) return;
    t.keywords.clear();
    t.substitutions.clear();
    t.built = false;
}

bool CScriptParser::TablesBuilt() { return Tables().built; }

const std::vector<CScriptParser::CKeyword>& CScriptParser::Keywords() { return Tables().keywords; }

// The pointer leads into the tables and is good until the next BuildTables or FreeTables.
const CScriptParser::CKeyword* CScriptParser::FindKeyword(int code) {
    for (const CKeyword& k : Tables().keywords)
        if (k.code == code) return &k;
    return nullptr;
}

// ---- parser -------------------------------------------------------------------------------

CScriptParser::CScriptParser() { ++g_liveParsers; }

CScriptParser::~CScriptParser() {
    FreeResults();
    --g_liveParsers;
}

int CScriptParser::LiveCount() { return g_liveParsers; }

// Takes the state of the shared tables at the time of the call. Parse does not test it: without
// tables no name is found and each item fails as unrecognised.
bool CScriptParser::IsReady() {
    m_ready = Tables().built;
    return m_ready;
}

bool CScriptParser::ApplySubstitutions(CDStr& text) const {
    std::string work = text.Str();
    // Pairs run in the order of their records, and a later one sees what earlier ones put in: with
    // A:B before B:C, an A in the text ends as C, while the other order leaves it at B.
    for (const auto& [key, value] : Tables().substitutions) {
        if (key.empty()) continue;
        std::size_t at = work.find(key);
        // Each replacement restarts at the start of the text.
        for (int n = 0; at != std::string::npos && n < kMostReplacements; ++n) {
            // Gives up on this pair only; the next ones are still tried and may fit. The
            // subtraction cannot go below zero, because the key was just found in the text.
            if (work.size() - key.size() + value.size() > kLongestPreparedText) break;
            work.replace(at, key.size(), value);
            // Searching from the start also catches a key formed where a value meets the text
            // before it: with ab:b, "aab" becomes "ab" and then "b".
            at = work.find(key);
        }
    }
    text = CDStr(work);
    return true;
}

// A parser is meant for one text. Events and error text are added to what is already there, and
// events read before a failure stay in the list, so the result has to be tested before the events
// are used. Only CParserException is turned into false; other exceptions pass through.
bool CScriptParser::Parse(CDStr text) {
    try {
        std::string prepared = text.Str();
        StripWhitespace(prepared);
        CDStr substituted(prepared);
        ApplySubstitutions(substituted);
        ParseEvents(substituted.Str());
    } catch (const CParserException& e) {
        m_errorText = CDStr(m_errorText.Str() + e.GetText());
        return false;
    }
    return true;
}

void CScriptParser::FreeResults() {
    m_events.clear();
    m_ready = false;
}

// Finds each begin mark and the first end mark after it, and hands what lies between to
// ParseEvent. Text before the first begin mark, between events and after the last end mark is
// ignored. At least one event is required.
void CScriptParser::ParseEvents(const std::string& text) {
    static const std::string kBegin = "[event_begin]";
    static const std::string kEnd = "[event_end]";
    if (text.empty()) Fail("Empty Script File found");
    std::size_t begin = text.find(kBegin);
    if (begin == std::string::npos) Fail("No Initial event_begin");
    std::size_t bodyStart = begin + kBegin.size();
    int eventNumber = 1;
    for (;;) {
        const std::size_t end = text.find(kEnd, bodyStart);
        if (end == std::string::npos) Fail("Unmatched event_end");
        try {
            m_events.push_back(ParseEvent(text.substr(bodyStart, end - bodyStart)));
        } catch (CParserException& e) {
            // Caught by reference and thrown on as the same object, so the additions of the inner
            // levels stay. A second item without brackets in the first event reads "No open
            // parameter list in Trigger/Effect number 2 from Event number 1".
            e.AppendText(" from Event number " + std::to_string(eventNumber));
            throw;
        }
        begin = text.find(kBegin, end + kEnd.size());
        if (begin == std::string::npos) return;
        bodyStart = begin + kBegin.size();
        ++eventNumber;
    }
}

// Cuts an event at its single [then]: the items before it are triggers, those after it effects,
// and [and] parts the items on either side. Both sides need at least one item, since an empty
// piece fails in ParseItem.
CScriptParser::CParsedEvent CScriptParser::ParseEvent(const std::string& body) {
    static const std::string kThen = "[then]";
    static const std::string kAnd = "[and]";
    if (body.empty()) Fail("Empty event string");
    const std::size_t then = body.find(kThen);
    if (then == std::string::npos) Fail("No then");
    if (body.find(kThen, then + kThen.size()) != std::string::npos) Fail("More than one then");

    CParsedEvent event;
    int itemNumber = 1;
    // Runs one item's parse and adds its number to an error. The count goes on across [then], so
    // with two triggers the first effect is number 3.
    auto numbered = [&itemNumber](auto&& parse) {
        try {
            parse();
        } catch (CParserException& e) {
            e.AppendText(" in Trigger/Effect number " + std::to_string(itemNumber));
            throw;
        }
        ++itemNumber;
    };
    std::size_t from = 0;
    for (;;) {
        const std::size_t next = body.find(kAnd, from);
        // An [and] beyond [then] belongs to the effects, so the text up to [then] is the last
        // trigger.
        if (next == std::string::npos || next > then) {
            numbered([&] { event.triggers.push_back(ParseTrigger(body.substr(from, then - from))); });
            break;
        }
        numbered([&] { event.triggers.push_back(ParseTrigger(body.substr(from, next - from))); });
        from = next + kAnd.size();
    }
    from = then + kThen.size();
    for (;;) {
        const std::size_t next = body.find(kAnd, from);
        // The last effect runs to the end of the body, and an [and] with nothing after it leaves
        // an empty item, which is refused.
        if (next == std::string::npos) {
            numbered([&] { event.effects.push_back(ParseEffect(body.substr(from))); });
            break;
        }
        numbered([&] { event.effects.push_back(ParseEffect(body.substr(from, next - from))); });
        from = next + kAnd.size();
    }
    return event;
}

CScriptParser::CParsedItem CScriptParser::ParseTrigger(const std::string& text) {
    CParsedItem item = ParseItem(text);
    // Triggers and effects share one table and one item parser. The side they may stand on follows
    // from the code alone, so trigger codes have to stay below kFirstEffectCode and effect codes
    // at or above it.
    if (item.code >= kFirstEffectCode) Fail("Effect found on LHS of then");
    return item;
}

CScriptParser::CParsedItem CScriptParser::ParseEffect(const std::string& text) {
    CParsedItem item = ParseItem(text);
    if (item.code < kFirstEffectCode) Fail("Trigger found on RHS of then");
    return item;
}

// Reads one item of the form Name<name=value,...>. The bracket checks come first because the cuts
// below rely on one "<", one ">" after it and nothing behind that.
CScriptParser::CParsedItem CScriptParser::ParseItem(const std::string& text) {
    const std::size_t open = text.find('<');
    if (open == std::string::npos) Fail("No open parameter list");
    if (text.find('<', open + 1) != std::string::npos) Fail("Too many open parameter lists");
    const std::size_t close = text.find('>');
    if (close == std::string::npos) Fail("No close parameter list");
    // A second ">" has always been reported with the opening bracket's message.
    if (text.find('>', close + 1) != std::string::npos) Fail("Too many open parameter lists");
    if (close < open) Fail("Missing [and] ");
    if (close + 1 != text.size()) Fail("Text after the close of a parameter list");
    const std::string name = text.substr(0, open);
    const CKeyword* keyword = nullptr;
    for (const CKeyword& k : Tables().keywords) {
        // The comparison is exact, so upper and lower case matter.
        if (k.keyword.Str() == name) {
            keyword = &k;
            break;
        }
    }
    if (!keyword) Fail("Unrecognised Trigger/Effect -" + name);
    CParsedItem item;
    item.params = ParseParams(*keyword, text.substr(open + 1, close - open - 1));
    CheckRanges(*keyword, item.params);
    item.code = keyword->code;
    return item;
}

// Returns the values as index and value pairs in the order they were written:
// "MaxVelocity=40,MinVelocity=5" gives index 1 with 40, then index 0 with 5. A parameter left out
// gets no entry, and its default is not filled in here, so readers must search by index and expect
// gaps.
CScriptParser::ParamList CScriptParser::ParseParams(const CKeyword& keyword, const std::string& text) {
    ParamList params;
    int number = 1;
    for (const std::string& entry : SplitAt(text, ',')) {
        const std::string n = std::to_string(number);
        if (entry.empty()) Fail("Missing data element number " + n);
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) Fail("No equals sign in a parameter list data entry number " + n);
        if (entry.find('=', equals + 1) != std::string::npos)
            Fail("More than one equals (or missing comma) in a parameter list data entry number " + n);
        const std::string name = entry.substr(0, equals);
        const CParamDesc* desc = nullptr;
        for (const CParamDesc& d : keyword.params) {
            if (d.name.Str() == name) {
                desc = &d;
                break;
            }
        }
        // Names are looked up among this keyword's own parameters, so one that belongs to another
        // keyword is refused as well.
        if (!desc) Fail("Unrecognised data named :" + name);
        params.emplace_back(desc->index, ParseValue(*desc, entry.substr(equals + 1)));
        ++number;
    }
    return params;
}

// Makes the value object for the parameter's kind. Numbers do not fail here: unreadable text
// becomes 0 and the range decides, so Volume=abc is refused below its minimum of 1 while
// TimeVar=abc is taken as 0. Vectors and lists must stand in braces.
std::unique_ptr<CDataParam> CScriptParser::ParseValue(const CParamDesc& desc, const std::string& text) {
    switch (desc.kind) {
    case kScalar: return std::make_unique<CScalarDataParam>(scriptnum::ReadFloat(text));
    case kInt: return std::make_unique<CIntDataParam>(scriptnum::ReadInt(text));
    case kVector: {
        if (text.empty() || text.front() != '{') Fail("Invalid Vector (no open braket)");
        if (text.size() < 2 || text.back() != '}') Fail("Invalid Vector (no close braket)");
        const std::string inner = text.substr(1, text.size() - 2);
        const std::size_t first = inner.find(';');
        if (first == std::string::npos) {
            // One number stands for x and z alike.
            const float v = scriptnum::ReadFloat(inner);
            return std::make_unique<CVectorDataParam>(CVector(v, 0.0f, v));
        }
        const std::size_t second = inner.find(';', first + 1);
        // With a single ";" the search for the third starts over and finds the first again.
        if (second == std::string::npos || inner.find(';', second + 1) != std::string::npos)
            Fail("Too many deliminators found in the Vector");
        // The two separators mark the three parts: in "1;2;3" they are at 1 and 3, so y is the one
        // character from position 2. An empty part reads as 0.
        const float x = scriptnum::ReadFloat(std::string_view(inner).substr(0, first));
        const float y = scriptnum::ReadFloat(std::string_view(inner).substr(first + 1, second - first - 1));
        const float z = scriptnum::ReadFloat(std::string_view(inner).substr(second + 1));
        return std::make_unique<CVectorDataParam>(CVector(x, y, z));
    }
    default: {
        if (text.empty() || text.front() != '{') Fail("Invalid Integer List (no open braket)");
        if (text.size() < 2 || text.back() != '}') Fail("Invalid Integer List (no close braket)");
        const std::string inner = text.substr(1, text.size() - 2);
        if (inner.find(";;") != std::string::npos) Fail("Repeated deliminator found in list");
        std::vector<uint32_t> ids;
        // Empty braces are a valid list without ids.
        if (!inner.empty()) {
            for (const std::string& piece : SplitAt(inner, ';'))
                ids.push_back(static_cast<uint32_t>(scriptnum::ReadInt(piece)));
        }
        return std::make_unique<CAssetListDataParam>(std::move(ids));
    }
    }
}

// Goes through the keyword's parameters in table order and looks up the written value of each by
// index. Parameters that were not written pass.
void CScriptParser::CheckRanges(const CKeyword& keyword, ParamList& params) {
    for (const CParamDesc& desc : keyword.params) {
        if (!desc.range) continue;
        for (auto& [index, value] : params) {
            if (index != desc.index) continue;
            // Check has already pulled the value to its limit, but the script is refused all the
            // same. The number in the message is the index plus one, not the place in the text: a
            // MaxVelocity of 2000 is reported as element 2 even when it is written first.
            if (!desc.range->Check(*value))
                Fail("Data out of range from data element " + std::to_string(desc.index + 1));
            break;
        }
    }
}
