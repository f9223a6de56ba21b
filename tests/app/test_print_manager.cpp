/*
 * Runs the print manager against an in-memory DirectDraw surface and a recording printer, so pages
 * are checked by pixel and no paper is needed. A request copies a region of the source onto a
 * white 600 x 800 page held by the manager. For the printer that page then waits until Print() is
 * called; for the clipboard it is handed over within the request. While a page waits further
 * requests are refused, and a refusal, a print or a lost printer must leave the manager ready for
 * the next one.
 */
#include "app/PrintManager.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../support/Surfaces.h"
#include "FakeServices.h"
#include "platform/ddraw.h"
#include "platform/clipboard.h"
#include "platform/print.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// A 16-bit (RGB565) source picture whose left half is red and right half blue.
class PrintManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pf::DirectDrawCreate(nullptr, &dd), pf::DD_OK); }
    // The surface goes before the DirectDraw object that made it. A test that never calls
    // MakeSource leaves the pointer null, hence the check.
    void TearDown() override {
        if (source) source->Release();
        dd->Release();
    }

    // The fixture keeps ownership: a second call releases the earlier surface, so a pointer
    // returned before is dead from then on.
    pf::Surface* MakeSource(int w, int h, uint16_t left, uint16_t right) {
        if (source) source->Release();
        const pf::PixelFormat format = pf::PixelFormatRGB565();
        source = MakeSystemSurface(*dd, uint32_t(w), uint32_t(h), &format);
        Paint(left, right);
        return source;
    }
    // Repaints the existing surface without replacing it, so a test can change the source behind a
    // request already taken. The halves split at width / 2: for 640 columns, 0 to 319 get the left
    // colour and 320 to 639 the right.
    void Paint(uint16_t left, uint16_t right) {
        pf::SurfaceDesc d;
        ASSERT_EQ(source->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::DD_OK);
        for (uint32_t y = 0; y < d.height; ++y) {
            // The pitch counts bytes and may exceed width * 2, so the row is found on a byte
            // pointer before the cast to 16-bit pixels.
            auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch);
            for (uint32_t x = 0; x < d.width; ++x) row[x] = x < d.width / 2 ? left : right;
        }
        source->Unlock(nullptr);
    }

    // Pixels are three bytes each with no padding between rows: on a 600-wide page (0, 175) starts
    // at byte 175 * 600 * 3 = 315000. Nothing checks the range, so callers stay inside the image.
    static Rgb At(const pf::Image& image, int x, int y) {
        const uint8_t* p = image.rgb.data() + (std::size_t(y) * image.width + x) * 3;
        return {p[0], p[1], p[2]};
    }

    // RGB565 keeps five bits of red on top, six of green and five of blue. Each constant fills one
    // channel, so it widens to exactly 255 and pages can be compared without a tolerance.
    static constexpr uint16_t kRed = 0xF800, kBlue = 0x001F, kGreen = 0x07E0;
    static constexpr Rgb kRedRgb{255, 0, 0}, kBlueRgb{0, 0, 255}, kWhite{255, 255, 255};

    pf::DirectDraw* dd = nullptr;
    pf::Surface* source = nullptr;
    FakeServices services;
    pf::RecordingPrinter printer;
};

TEST(PrintLayout, RegionsAreCentredThenPulledIntoThePage) {
    struct Case {
        int w, h;
        int left, top, right, bottom;
    } cases[] = {
        // Excess 40 in width: 20 off each side, 480 / (640 / 40) / 2 = 15 off top and bottom.
        {640, 480, 0, 175, 600, 625},
        // Excess 200: 800 / 200 = 4, 600 / 4 / 2 = 75.
        {800, 600, 0, 175, 600, 625},
        {300, 200, 150, 300, 450, 500},
        {600, 800, 0, 0, 600, 800},
        // Too tall only: 200 off in height, 400 / (1000 / 200) / 2 = 40 off each side.
        {400, 1000, 140, 0, 460, 800},
    };
    for (const Case& c : cases) {
        int l, t, r, b;
        // The region is first centred on 600 x 800, then shrunk by its overhang: 640 x 480 starts
        // as -20..620 by 160..640 and ends as 0..600 by 175..625. A region that fits, such as 300
        // x 200, is only centred.
        CPrintManager::FitIntoPage(c.w, c.h, l, t, r, b);
        EXPECT_EQ(l, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(t, c.top) << c.w << "x" << c.h;
        EXPECT_EQ(r, c.right) << c.w << "x" << c.h;
        EXPECT_EQ(b, c.bottom) << c.w << "x" << c.h;
    }
}

TEST_F(PrintManagerTest, ARequestLaysTheRegionOnThePageAndTheLoopPrintsIt) {
    CPrintManager print(&printer);
    ASSERT_EQ(print.StartManager(), 0);
    ASSERT_TRUE(print.IsPrintingAvailable());
    // The paper is already white after the start, before any request has been made.
    EXPECT_EQ(At(print.GetSurface(), 300, 400), kWhite);

    MakeSource(640, 480, kRed, kBlue);
    // Set here so that the later check of IsPrintBusy() shows Print() clearing it, and not merely
    // a flag that was never raised.
    print.SetPrintBusy(true);
    ASSERT_TRUE(print.PrintRect(source, pf::Rect{0, 0, 640, 480}, false));
    EXPECT_TRUE(print.IsCaptured());
    EXPECT_TRUE(print.IsPrintPending());
    EXPECT_TRUE(print.IsWatchingWindow());
    // 600 x 450 at (0, 175): red on the left, blue on the right, white paper around it.
    const pf::Image& page = print.GetSurface();
    EXPECT_EQ(At(page, 0, 175), kRedRgb);
    // Right and bottom edges are exclusive: column 599 and row 624 are the last with picture, and
    // row 625 is paper again.
    EXPECT_EQ(At(page, 599, 624), kBlueRgb);
    EXPECT_EQ(At(page, 300, 174), kWhite);
    EXPECT_EQ(At(page, 300, 625), kWhite);
    EXPECT_TRUE(printer.pages.empty()) << "nothing is printed before the loop asks";

    // A second request while the page waits is refused and leaves the page alone.
    Paint(kGreen, kGreen);
    // The source is all green by now, so a page overwritten by the refused request would show
    // green at (0, 175).
    EXPECT_FALSE(print.PrintRect(source, pf::Rect{0, 0, 640, 480}, false));
    EXPECT_EQ(At(page, 0, 175), kRedRgb);

    ASSERT_TRUE(print.Print());
    ASSERT_EQ(printer.pages.size(), 1u);
    EXPECT_EQ(printer.documentNames[0], "Zibo Skarvel");
    const pf::Image& printed = printer.pages[0];
    // The printer gets the whole page with its margins, not just the 600 x 450 region.
    ASSERT_EQ(printed.width, 600);
    ASSERT_EQ(printed.height, 800);
    EXPECT_EQ(At(printed, 10, 200), kRedRgb);
    EXPECT_EQ(At(printed, 590, 600), kBlueRgb);
    EXPECT_EQ(At(printed, 300, 100), kWhite);
    EXPECT_FALSE(print.IsCaptured());
    EXPECT_FALSE(print.IsPrintPending());
    EXPECT_FALSE(print.IsPrintBusy());
    EXPECT_EQ(At(print.GetSurface(), 0, 175), kWhite) << "the paper is cleared for the next page";
    EXPECT_FALSE(print.Print()) << "nothing waits any more";

    // The next request is taken again.
    EXPECT_TRUE(print.PrintRect(source, pf::Rect{0, 0, 640, 480}, false));
    // No help line was spoken on the successful path, nor for the request refused because a page
    // was waiting.
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(PrintManagerTest, RequestsThatCannotBePrintedAreRefused) {
    MakeSource(640, 480, kRed, kBlue);
    struct Case {
        const char* name;
        bool present;   // a default printer at start
        bool disabled;  // the command-line switch
        pf::Rect rect;
        bool toClipboard;  // headless: no clipboard to put the page on
        bool spoken;       // the "no printer" help line
    } cases[] = {
        {"no printer at start", false, false, {0, 0, 640, 480}, false, true},
        {"printing switched off", true, true, {0, 0, 640, 480}, false, true},
        {"rectangle outside the surface", true, false, {0, 0, 800, 600}, false, false},
        {"empty rectangle", true, false, {10, 10, 10, 50}, false, false},
        {"to the clipboard", true, false, {0, 0, 640, 480}, true, false},
    };
    for (const Case& c : cases) {
        services.calls.clear();
        // The printer's presence is set before the manager starts, since the first case is about
        // what the start finds. Each case has its own manager, so no waiting page carries over.
        printer.present = c.present;
        CPrintManager print(&printer);
        if (c.disabled) print.DisablePrinting();
        ASSERT_EQ(print.StartManager(), 0) << c.name;
        // The busy flag is raised before the request, so the check below shows that the refusal
        // itself lowers it.
        print.SetPrintBusy(true);
        EXPECT_FALSE(print.PrintRect(source, c.rect, c.toClipboard)) << c.name;
        EXPECT_FALSE(print.IsCaptured()) << c.name;
        EXPECT_FALSE(print.IsPrintPending()) << c.name;
        EXPECT_FALSE(print.IsPrintBusy()) << c.name;
        EXPECT_FALSE(print.Print()) << c.name;
        if (c.spoken)
            EXPECT_EQ(services.calls, std::vector<std::string>{"help 57018 1"}) << c.name;
        else
            EXPECT_TRUE(services.calls.empty()) << c.name;
        // A refused request never blocks the next one.
        if (!c.spoken) { EXPECT_TRUE(print.PrintRect(source, pf::Rect{0, 0, 640, 480}, false)) << c.name; }
    }
    // The follow-up requests above were accepted but never followed by Print(), so their pages end
    // with their managers and none reaches the printer.
    EXPECT_TRUE(printer.pages.empty());
}

// The clipboard's copy is the same page the printer would get, put there at once: nothing waits
// for the loop, and the next request is taken.
TEST_F(PrintManagerTest, ACopyToTheClipboardPutsThePageThereAtOnce) {
    struct KeptClipboard : pf::Clipboard {
        bool PutImage(const pf::Image& image) override {
            images.push_back(image);
            return true;
        }
        std::vector<pf::Image> images;
    } clipboard;
    pf::SetClipboard(&clipboard);
    CPrintManager print(&printer);
    ASSERT_EQ(print.StartManager(), 0);
    MakeSource(640, 480, kRed, kBlue);
    const bool copied = print.PrintRect(source, pf::Rect{0, 0, 640, 480}, true);
    // The hook is taken out before the first assertion on the result: a failed ASSERT leaves the
    // test at once and would keep a pointer to the local clipboard.
    pf::SetClipboard(nullptr);
    ASSERT_TRUE(copied);
    ASSERT_EQ(clipboard.images.size(), 1u);
    const pf::Image& page = clipboard.images[0];
    ASSERT_EQ(page.width, 600);
    ASSERT_EQ(page.height, 800);
    EXPECT_EQ(At(page, 0, 175), kRedRgb);
    EXPECT_EQ(At(page, 599, 624), kBlueRgb);
    EXPECT_EQ(At(page, 300, 174), kWhite);
    EXPECT_FALSE(print.IsCaptured());
    EXPECT_FALSE(print.IsPrintPending());
    EXPECT_TRUE(printer.pages.empty());
    // This would be refused if the copy had left a page waiting.
    EXPECT_TRUE(print.PrintRect(source, pf::Rect{0, 0, 640, 480}, false));
}

TEST_F(PrintManagerTest, APrinterLostBeforeThePrintDropsThePage) {
    CPrintManager print(&printer);
    ASSERT_EQ(print.StartManager(), 0);
    MakeSource(800, 600, kRed, kBlue);
    ASSERT_TRUE(print.PrintRect(source, pf::Rect{0, 0, 800, 600}, false));
    printer.present = false;
    // The printer is looked for again at print time, so a page accepted earlier can still fail
    // here. It is dropped, not kept for a later try.
    EXPECT_FALSE(print.Print());
    EXPECT_TRUE(printer.pages.empty());
    EXPECT_FALSE(print.IsCaptured());
    // Back again: the next request is not refused for the page that was dropped.
    printer.present = true;
    EXPECT_TRUE(print.PrintRect(source, pf::Rect{0, 0, 800, 600}, false));
    EXPECT_TRUE(print.Print());
    // One page, from the second request; the dropped one does not turn up late.
    EXPECT_EQ(printer.pages.size(), 1u);
}

}  // namespace
