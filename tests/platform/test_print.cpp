#include "platform/print.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"

namespace {

TEST(Print, ThePageFillsNinetyPercentOfTheAreaAndIsCentred) {
    struct Case {
        int areaW, areaH;
        bool fits;
        int left, top, width, height;
    } cases[] = {
        // A4 inside quarter-inch margins (points): the usable width decides.
        {559, 806, true, 27, 67, 504, 672},
        // A wide area: the usable height decides.
        {1000, 500, true, 331, 25, 337, 450},
        // Exactly the page's shape: 90 % of it.
        {600, 800, true, 30, 40, 540, 720},
        {0, 800, false, 0, 0, 0, 0},
        {5, 5, true, 1, 0, 3, 5},
    };
    for (const Case& c : cases) {
        pf::PrintPlacement at;
        ASSERT_EQ(pf::PlacePageOnPrintableArea(600, 800, c.areaW, c.areaH, at), c.fits)
            << c.areaW << "x" << c.areaH;
        if (!c.fits) continue;
        EXPECT_EQ(at.left, c.left) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(at.top, c.top) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(at.width, c.width) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(at.height, c.height) << c.areaW << "x" << c.areaH;
    }
}

TEST(Print, ThePostScriptDocumentDrawsThePageWhereItWasPlaced) {
    pf::Image page;
    page.width = 2;
    page.height = 2;
    page.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 16, 32, 48};
    // Placed 45 points from the left and 85 from the top of A4: 85 from its bottom too.
    const std::string ps =
        pf::PostScriptDocument(page, pf::PrintPlacement{45, 85, 504, 672}, 595, 842, "Zibo (Skarvel)");
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_NE(ps.find("%%Title: Zibo  Skarvel \n"), std::string::npos) << "brackets would end the title";
    EXPECT_NE(ps.find("%%BoundingBox: 0 0 595 842\n"), std::string::npos);
    EXPECT_NE(ps.find("45 85 translate 504 672 scale\n"), std::string::npos);
    EXPECT_NE(ps.find("2 2 8 [2 0 0 -2 0 2]"), std::string::npos);
    // Rows top first, three bytes a pixel in hexadecimal.
    EXPECT_NE(ps.find("ff000000ff00\n0000ff102030\n"), std::string::npos);
    EXPECT_NE(ps.find("showpage\n%%EOF\n"), std::string::npos);
}

TEST(Print, TheRecordingPrinterKeepsAndWritesItsPages) {
    TempDir dir;
    pf::RecordingPrinter printer(dir.Path());
    pf::Image page;
    page.width = 3;
    page.height = 4;
    page.rgb.assign(3 * 4 * 3, 200);
    EXPECT_TRUE(printer.PrintPage(page, "first"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "page-1.png"));
    printer.accepts = false;
    EXPECT_FALSE(printer.PrintPage(page, "second"));
    EXPECT_FALSE(std::filesystem::exists(dir / "page-2.png"));
    ASSERT_EQ(printer.documentNames.size(), 1u);
    EXPECT_EQ(printer.documentNames[0], "first");

    // The installed printer is the one the game reaches.
    pf::SetPrinter(&printer);
    EXPECT_EQ(&pf::GetPrinter(), &printer);
    pf::SetPrinter(nullptr);
}

// The game's start has the system's printer chosen on a thread of its own (CUPS loaded by name,
// the print system asked). An installed printer still answers first; the system's, once chosen,
// is the one every later question reaches, and preparing again chooses nothing new.
TEST(Print, TheSystemPrinterIsChosenOnceBesideTheStart) {
    pf::PrepareSystemPrinter();
    pf::RecordingPrinter installed;
    pf::SetPrinter(&installed);
    EXPECT_EQ(&pf::GetPrinter(), &installed);
    pf::SetPrinter(nullptr);
    pf::Printer& system = pf::GetPrinter();
    EXPECT_NE(&system, &installed);
    pf::PrepareSystemPrinter();
    EXPECT_EQ(&pf::GetPrinter(), &system);
    // Asking it works whether or not the machine has CUPS's server and a default printer.
    const bool present = system.HasDefaultPrinter();
    if (!present) {
        EXPECT_FALSE(system.PrintPage(pf::Image{}, "nothing"));
    }
}

}  // namespace
