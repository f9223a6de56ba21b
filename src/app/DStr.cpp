/*
 * Builds, cuts and compares byte strings on top of the base string's own storage. Each constructor
 * here copies its text in, so the source may go away afterwards. Splitting and joining leave the
 * string as it is and return new ones, while the removal methods shorten it in place.
 */
#include "app/DStr.h"

#include <cstdlib>
#include <cstring>

CDStr::CDStr(const char* text) : BrevanString(text ? text : "") {}

CDStr::CDStr(int n) {
    std::string text = std::to_string(n);
    assign(text.data(), text.size());
}

CDStr::CDStr(std::string text) : BrevanString(text.data(), text.size()) {}

CDStr::CDStr(std::string_view text) : BrevanString(text.data(), text.size()) {}

std::list<CDStr> CDStr::Split(char separator) const {
    std::list<CDStr> pieces;
    if (empty()) return pieces;
    size_type pos = 0;
    for (;;) {
        // pos may equal size() after a final separator; find then gives npos and the last piece is
        // empty. In "a,,b" the separators at 1 and 2 give pieces of length 1 and 0, then "b" from
        // 3.
        size_type sep = find(separator, pos);
        if (sep == npos) {
            pieces.emplace_back(std::string_view(data() + pos, size() - pos));
            break;
        }
        pieces.emplace_back(std::string_view(data() + pos, sep - pos));
        pos = sep + 1;
    }
    return pieces;
}

std::vector<int> CDStr::SplitToInts(char separator) const {
    std::vector<int> values;
    for (const CDStr& piece : Split(separator)) values.push_back(std::atoi(piece.c_str()));
    return values;
}

void CDStr::RemoveChar(char c) {
    size_type out = 0;
    // out never passes i, so no byte is overwritten before it has been read.
    for (size_type i = 0; i < size(); ++i)
        if ((*this)[i] != c) (*this)[out++] = (*this)[i];
    resize(out);
}

void CDStr::RemoveChars(const CDStr& set) {
    for (char c : set) RemoveChar(c);
}

void CDStr::StripWhitespace() {
    RemoveChar(' ');
    RemoveChar('\t');
    RemoveChar('\n');
    RemoveChar('\r');
}

CDStr CDStr::operator+(const CDStr& other) const {
    CDStr result(*this);
    result.append(other);
    return result;
}

CDStr CDStr::operator+(int n) const {
    CDStr result(*this);
    result.append(CDStr(n));
    return result;
}

int CDStr::Compare(std::string_view other) const {
    size_type common = size() < other.size() ? size() : other.size();
    // memcmp compares unsigned bytes, so those above 127 sort after plain ASCII.
    int c = common ? std::memcmp(data(), other.data(), common) : 0;
    if (c != 0) return c;
    if (size() == other.size()) return 0;
    return size() < other.size() ? -1 : 1;
}
