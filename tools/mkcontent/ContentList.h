#pragma once
// The list of the files a content set is made of ("content.lst", one path a line, relative to the
// set's folder): what the disc takes (cmake/MakeDisc.cmake), never what else lies in the folder
// (the game is played there). mkcontent writes it once the libraries are closed; learncorners
// writes it again after it added a library pair. One writer, so both lists read alike.
#include <set>
#include <string>

namespace mkcontent {

constexpr const char* kContentListName = "content.lst";

// The paths the set's list names now; empty when there is no list.
std::set<std::string> ReadContentList(const std::string& root);

// Writes the list: the given paths and every file under the set's "lib" folder (which its
// writer made anew, so that all that lies there is the set's). False, with the reason in
// `error`, when the folder cannot be listed or the list cannot be written.
bool WriteContentList(const std::string& root, std::set<std::string> made, std::string& error);

}  // namespace mkcontent
