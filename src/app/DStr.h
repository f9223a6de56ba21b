#pragma once
// The game's string: a standard character string over the base library's allocator, with a
// virtual destructor and the text helpers of the script parser, track lists, taunts and start-up.
// Every helper works on bytes, case-sensitively.

#include "base/BrevanMemory.h"

#include <list>
#include <string>
#include <string_view>
#include <vector>

using BrevanString = std::basic_string<char, std::char_traits<char>, CBrevanChAllocator<char>>;

class CDStr : public BrevanString {
public:
    CDStr() = default;
    CDStr(const char* text);  // null gives an empty string
    explicit CDStr(int n);    // decimal text of n
    CDStr(std::string text);
    CDStr(std::string_view text);
    CDStr(const BrevanString& text) : BrevanString(text) {}
    CDStr(const CDStr&) = default;
    CDStr(CDStr&&) noexcept = default;
    CDStr& operator=(const CDStr&) = default;
    CDStr& operator=(CDStr&&) noexcept = default;
    virtual ~CDStr() = default;

    // Every separator ends a piece: "a,,b" gives a, "", b; "a," gives a, ""; "" gives nothing.
    std::list<CDStr> Split(char separator) const;
    // Split, then atoi of each piece ("" and non-numbers give 0).
    std::vector<int> SplitToInts(char separator) const;
    void RemoveChar(char c);
    void RemoveChars(const CDStr& set);
    // Removes blanks, tabs, line feeds and carriage returns.
    void StripWhitespace();

    CDStr operator+(const CDStr& other) const;
    CDStr operator+(int n) const;

    bool IsEmpty() const { return empty(); }
    // Byte-wise over the shorter length; when equal there, the shorter string is the lesser.
    int Compare(std::string_view other) const;

    std::string Str() const { return std::string(data(), size()); }
};
