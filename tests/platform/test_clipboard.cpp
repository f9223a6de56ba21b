// The picture on the X11 clipboard, as another program pastes it: on a virtual X server of the
// test's own, a second connection asks the clipboard's owner for its targets and its PNG while
// the owner is pumped, and the pixels come back as they were put there. Headless, the copy fails.
#include "platform/clipboard.h"
#include "platform/print.h"

#include "../support/Golden.h"
#include "../support/VirtualDisplay.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* kXvfb = "/usr/bin/Xvfb";


// Another program that pastes: it asks for the clipboard in one format and reads the answer,
// while the owner answers from its pump. False when no answer came (or the owner refused).
class Paster {
public:
    explicit Paster(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        if (m_display)
            m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    }
    ~Paster() {
        if (m_display) XCloseDisplay(m_display);
    }
    bool Ok() const { return m_display != nullptr; }

    bool Paste(pf::Clipboard& owner, const char* format, Atom& type, std::vector<unsigned char>& bytes) {
        const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        const Atom target = XInternAtom(m_display, format, False);
        const Atom into = XInternAtom(m_display, "PASTED", False);
        XConvertSelection(m_display, clipboard, target, into, m_window, CurrentTime);
        XFlush(m_display);
        XEvent event;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            owner.Pump();
            if (XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &event)) break;
            if (std::chrono::steady_clock::now() > end) return false;
        }
        if (event.xselection.property == None) return false;
        int format32 = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, m_window, into, 0, 1 << 24, True, AnyPropertyType, &type, &format32, &count,
                               &after, &data) != Success)
            return false;
        const std::size_t unit = format32 == 32 ? sizeof(long) : format32 / 8;
        bytes.assign(data, data + count * unit);
        XFree(data);
        return true;
    }
    std::string Name(Atom atom) {
        char* name = XGetAtomName(m_display, atom);
        std::string out = name ? name : "";
        if (name) XFree(name);
        return out;
    }

private:
    ::Display* m_display;
    ::Window m_window = 0;
};

pf::Image Page() {
    pf::Image page;
    page.width = 60;
    page.height = 80;
    page.rgb.resize(std::size_t(page.width) * page.height * 3);
    for (std::size_t i = 0; i < page.rgb.size(); ++i) page.rgb[i] = static_cast<uint8_t>(i * 7 + i / 181);
    return page;
}

TEST(Clipboard, APastingProgramGetsThePageAsAPng) {
    VirtualDisplay x(kXvfb, "320x240x24");
    if (x.Name().empty()) GTEST_SKIP() << "no Xvfb at " << kXvfb << " (scripts/deps.sh installs it)";
    std::unique_ptr<pf::Clipboard> clipboard = pf::MakeX11Clipboard(x.Name().c_str());
    ASSERT_NE(clipboard, nullptr);
    Paster paster(x.Name());
    ASSERT_TRUE(paster.Ok());
    Atom type = None;
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(paster.Paste(*clipboard, "image/png", type, bytes)) << "nothing was put there yet";

    // Through the printer's copy, as the print manager makes it.
    pf::SetClipboard(clipboard.get());
    pf::NoPrinter printer;
    const pf::Image page = Page();
    const bool copied = static_cast<pf::Printer&>(printer).CopyToClipboard(page);
    pf::SetClipboard(nullptr);
    ASSERT_TRUE(copied);

    ASSERT_TRUE(paster.Paste(*clipboard, "TARGETS", type, bytes));
    EXPECT_EQ(type, XA_ATOM);
    std::vector<std::string> targets;
    for (std::size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long))
        targets.push_back(paster.Name(static_cast<Atom>(*reinterpret_cast<const long*>(bytes.data() + i))));
    EXPECT_EQ(targets, (std::vector<std::string>{"TARGETS", "TIMESTAMP", "image/png"}));

    ASSERT_TRUE(paster.Paste(*clipboard, "image/png", type, bytes));
    EXPECT_EQ(paster.Name(type), "image/png");
    TempDir dir;
    std::ofstream(dir / "pasted.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    pf::Image pasted;
    ASSERT_TRUE(golden::ReadPng(dir / "pasted.png", pasted));
    EXPECT_EQ(pasted.width, page.width);
    EXPECT_EQ(pasted.height, page.height);
    EXPECT_TRUE(pasted.rgb == page.rgb) << "the pixels changed on the way";
    EXPECT_FALSE(paster.Paste(*clipboard, "UTF8_STRING", type, bytes)) << "a format not offered";

    // A second clipboard connection (the one the error handler knows) is refused.
    EXPECT_EQ(pf::MakeX11Clipboard(x.Name().c_str()), nullptr);
}

int EarlierHandler(::Display*, XErrorEvent*) { return 0; }
int LaterHandler(::Display*, XErrorEvent*) { return 0; }

XErrorHandler InstalledHandler() {
    const XErrorHandler installed = XSetErrorHandler(nullptr);
    XSetErrorHandler(installed);
    return installed;
}

// The clipboard's connection has an X error handler of its own; closing it puts back the one it
// found, and leaves one that was set after its own in place (Xlib's default would end the game
// at the next error of another connection).
TEST(Clipboard, ClosingLeavesTheErrorHandlerItFound) {
    VirtualDisplay x(kXvfb, "320x240x24");
    if (x.Name().empty()) GTEST_SKIP() << "no Xvfb at " << kXvfb << " (scripts/deps.sh installs it)";
    // A connection open throughout: the server resets when its last client leaves, and refuses
    // the next clipboard's connection while it does.
    Paster stay(x.Name());
    ASSERT_TRUE(stay.Ok());
    struct Restore {
        XErrorHandler outer = XSetErrorHandler(&EarlierHandler);
        ~Restore() { XSetErrorHandler(outer); }
    } restore;
    struct Case {
        const char* name;
        XErrorHandler setAfter;  // null: none
        XErrorHandler afterClose;
    } const cases[] = {{"its own still installed", nullptr, &EarlierHandler},
                       {"another set after its own", &LaterHandler, &LaterHandler}};
    for (const Case& c : cases) {
        XSetErrorHandler(&EarlierHandler);
        {
            std::unique_ptr<pf::Clipboard> clipboard = pf::MakeX11Clipboard(x.Name().c_str());
            ASSERT_NE(clipboard, nullptr) << c.name;
            EXPECT_NE(InstalledHandler(), &EarlierHandler) << c.name;
            if (c.setAfter) XSetErrorHandler(c.setAfter);
        }
        EXPECT_EQ(InstalledHandler(), c.afterClose) << c.name;
    }
}

TEST(Clipboard, HeadlessHasNoClipboardAndTheCopyFails) {
    // The headless display is installed in tests: no X connection is even tried.
    pf::NoPrinter printer;
    EXPECT_FALSE(static_cast<pf::Printer&>(printer).CopyToClipboard(Page()));
}

}  // namespace
