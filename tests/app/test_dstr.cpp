/*
 * Checks the string class CDStr: splitting, number conversion, character removal, joining, copying
 * and comparison. Each test builds its strings on the spot and shares no state with the others.
 */
#include "app/DStr.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Takes a CDStr so that the table's plain C strings convert on the call, and returns standard
// strings that gtest can compare and print.
std::vector<std::string> Pieces(const CDStr& s, char sep) {
    std::vector<std::string> out;
    for (const CDStr& p : s.Split(sep)) out.push_back(p.Str());
    return out;
}

// Text with n separators gives n + 1 pieces, so "a,,b" gives three, the middle one empty. Empty
// text is the exception and gives none.
TEST(DStr, SplitEndsAPieceAtEverySeparator) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b", {"a", "", "b"}}, {"a,", {"a", ""}}, {",a", {"", "a"}}, {"", {}},
        {"abc", {"abc"}},         {",", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(Pieces(c.text, ','), c.pieces) << c.text;
}

// A piece without leading digits counts as 0 and keeps its place, while "4y" gives 4 from its
// leading digit.
TEST(DStr, SplitToInts) {
    EXPECT_EQ(CDStr("12 34").SplitToInts(' '), (std::vector<int>{12, 34}));
    EXPECT_EQ(CDStr("7,,9").SplitToInts(','), (std::vector<int>{7, 0, 9}));
    EXPECT_EQ(CDStr("-3,x,4y").SplitToInts(','), (std::vector<int>{-3, 0, 4}));
    EXPECT_TRUE(CDStr("").SplitToInts(',').empty());
}

TEST(DStr, RemovingCharacters) {
    CDStr s(" a\tb\r\n");
    s.StripWhitespace();
    EXPECT_EQ(s.Str(), "ab");
    CDStr t("b-a-n-a-n-a");
    t.RemoveChars("a-");
    EXPECT_EQ(t.Str(), "bnn");
    t.RemoveChar('z');
    EXPECT_EQ(t.Str(), "bnn");
}

TEST(DStr, JoiningAndNumbers) {
    EXPECT_EQ((CDStr("lap") + -5).Str(), "lap-5");
    EXPECT_EQ((CDStr("a") + CDStr("b")).Str(), "ab");
    EXPECT_EQ(CDStr(0).Str(), "0");
    // The magnitude of INT_MIN does not fit in an int, so a conversion that simply negated the
    // number would overflow.
    EXPECT_EQ(CDStr(INT_MIN).Str(), "-2147483648");
    EXPECT_EQ(CDStr(std::string("std")).Str(), "std");
    EXPECT_TRUE(CDStr(static_cast<const char*>(nullptr)).IsEmpty());
    CDStr copy = CDStr("deep");
    CDStr other = copy;
    // Writing through one string must not reach the other, which a shared buffer would allow.
    other[0] = 'k';
    EXPECT_EQ(copy.Str(), "deep");
}

TEST(DStr, CompareBytesThenLength) {
    EXPECT_LT(CDStr("ab").Compare("abc"), 0);
    EXPECT_GT(CDStr("abc").Compare("ab"), 0);
    EXPECT_EQ(CDStr("ab").Compare("ab"), 0);
    EXPECT_GT(CDStr("\xff").Compare("a"), 0);  // bytes compare unsigned
    EXPECT_LT(CDStr("").Compare("a"), 0);
}

}  // namespace
