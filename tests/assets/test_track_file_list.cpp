// The list of saved tracks: which files of a location are listed, in which order, and the filter
// on grid size, theme and flag byte.
#include <gtest/gtest.h>

#include "../platform/TempDir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/FileSaver.h"
#include "assets/TrackFileList.h"

namespace {

class TrackFileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_store.SetDirectory((m_tmp.Path() + "/").c_str(), 5);
        m_store.SetDirectory((m_tmp.Path() + "/other").c_str(), 4);
        m_store.SetDirectory((m_tmp.Path() + "/missing").c_str(), 6);
    }
    // A track record (or a file of another length) with the three header fields.
    void Track(const std::string& name, int grid, int theme, int flag,
               size_t size = CTrackFileList::kTrackBytes) {
        std::vector<char> b(size, 0);
        auto put = [&](size_t at, int v) {
            for (int i = 0; i < 4 && at + i < size; ++i) b[at + i] = char(v >> (8 * i));
        };
        put(12, 5);  // the current version
        put(20, grid);
        put(24, theme);
        if (size > 65572) b[65572] = char(flag);
        std::filesystem::create_directories(std::filesystem::path(m_tmp / name).parent_path());
        std::ofstream(m_tmp / name, std::ios::binary).write(b.data(), std::streamsize(b.size()));
    }
    std::vector<std::string> Names(const CTrackFileList& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetEntry(i).displayName);
        return names;
    }
    TempDir m_tmp;
    CFileSaver m_store;
};

}  // namespace

TEST_F(TrackFileListTest, ListsTrackFilesInNameOrderWithoutTheWorkingCopy) {
    Track("b.trk", 1, 2, 1);
    Track("A.trk", 1, 3, 1);
    Track("AutoSaved.trk", 1, 3, 1);
    Track("c.TRK", 1, 3, 1);                                       // upper-case extension
    Track("short.trk", 1, 3, 1, CTrackFileList::kTrackBytes - 1);  // one byte short
    Track("huge.trk", 1, 3, 1, CTrackFileList::kTrackBytes + 100);
    std::ofstream(m_tmp / "notes.txt") << "not a track";
    CTrackFileList list(m_store);
    list.Refresh(5, 7);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(list.GetEntry(0).fileName, "A.trk");
    EXPECT_EQ(list.GetEntry(0).theme, 3);
    EXPECT_EQ(list.GetEntry(0).location, 5);
}

TEST_F(TrackFileListTest, FilterOnGridSizeFlagByteAndTheme) {
    Track("small jungle.trk", 0, 0, 1);
    Track("big ice.trk", 1, 1, 1);
    Track("big desert unflagged.trk", 1, 2, 0);
    Track("big city.trk", 1, 3, 1);
    Track("odd grid.trk", 40, 3, 1);
    const struct {
        int flags;
        std::vector<std::string> names;
    } cases[] = {
        {1, {"small jungle"}},
        {2, {"big city", "big ice"}},
        {7, {"big city", "big desert unflagged", "big ice", "small jungle"}},
        {0x103, {"big city", "big ice"}},
        {0x302, {"big city"}},  // what a quick race early in the campaign picks from
    };
    for (const auto& c : cases) {
        CTrackFileList list(m_store);
        list.Refresh(5, c.flags);
        EXPECT_EQ(Names(list), c.names) << std::hex << c.flags;
    }
}

TEST_F(TrackFileListTest, BuildAddsAnotherLocationAndFindTakesTheLastOfAName) {
    Track("loop.trk", 1, 3, 1);
    Track("other/loop.trk", 1, 2, 1);
    CTrackFileList list(m_store);
    list.Refresh(4, 2);
    list.Build(5, 2);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.FindByName("loop"), 1);
    EXPECT_EQ(list.GetEntry(1).location, 5);
    EXPECT_EQ(list.FindByName("Loop"), -1);
    // A missing location lists nothing; Refresh starts the list again.
    list.Refresh(6, 2);
    EXPECT_EQ(list.GetCount(), 0);
}

// An install the player cannot write: the player's tracks are saved into a folder of the player's
// own, and the list shows them together with the install's own, the player's copy winning.
TEST_F(TrackFileListTest, SavedTracksOfThePlayersFolderAndOfTheInstallAreListedTogether) {
    Track("install/SavedTracks/shipped.trk", 1, 3, 1);
    Track("install/SavedTracks/both.trk", 1, 2, 1);
    Track("own/SavedTracks/both.trk", 1, 3, 1);
    m_store.SetDirectory((m_tmp / "own/SavedTracks").c_str(), 1);
    m_store.SetReadAlsoDirectory((m_tmp / "install/SavedTracks").c_str(), 1);
    std::vector<char> record(CTrackFileList::kTrackBytes, 0);
    record[12] = trackrecord::kCurrentVersion;
    record[20] = 1;
    record[24] = 3;
    ASSERT_TRUE(m_store.SaveFile("saved.trk", 1, record.data(), std::uint32_t(record.size())));
    EXPECT_TRUE(std::filesystem::exists(m_tmp / "own/SavedTracks/saved.trk"));
    EXPECT_FALSE(std::filesystem::exists(m_tmp / "install/SavedTracks/saved.trk"));
    CTrackFileList list(m_store);
    list.Refresh(1, 7);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"both", "saved", "shipped"}));
    EXPECT_EQ(list.GetEntry(0).theme, 3);  // the player's copy of "both"
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(m_store.LoadFile(1, "shipped.trk", bytes));
    EXPECT_EQ(bytes.size(), CTrackFileList::kTrackBytes);
    // A copy from the install's track into the player's folder reads the install's file.
    EXPECT_TRUE(m_store.CopyFile(1, "shipped.trk", 1, "AutoSaved.trk"));
    EXPECT_TRUE(std::filesystem::exists(m_tmp / "own/SavedTracks/AutoSaved.trk"));
}

// A listed name is a file of its folder. The store reads a backslash as a folder separator: a
// name that holds one (even a file of no bytes) reached, sized and was deleted as another
// folder's file.
TEST_F(TrackFileListTest, NamesThatAreNoFileOfTheFolderAreNotListed) {
    m_store.SetDirectory((m_tmp.Path() + "/saved").c_str(), 1);
    Track("game/city ring.trk", 1, 3, 1);
    Track("saved/plain.trk", 1, 3, 1);
    Track("saved/x..y.trk", 1, 3, 1);  // dots inside a name: a plain name
    const char* names[] = {"sub\\plain.trk", "c:plain.trk", "line\nbreak.trk", "del\x7f.trk"};
    for (const char* n : names) Track(std::string("saved/") + n, 1, 3, 1);
    std::ofstream(m_tmp / "saved/..\\game\\city ring.trk");  // no bytes: sized through the path
    CTrackFileList list(m_store);
    list.Refresh(1, 7);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"plain", "x..y"}));
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {{"plain.trk", true},  {"caf\xc3\xa9 ring.trk", true},
                          {"a/b.trk", false},   {"a\\b.trk", false},
                          {"..", false},        {".", false},
                          {"..\\b.trk", false}, {"x..y.trk", true},
                          {"", false},          {"tab\t.trk", false}};
    for (const Case& c : cases) EXPECT_EQ(CTrackFileList::IsPlainFileName(c.name), c.plain) << c.name;
}
