// The launcher keeps FLTK's options in memory so that FLTK never reads or writes its preference
// files. Each case runs in a fresh process (the options are the toolkit's globals): the hand-off
// gives FLTK's own defaults and writes nothing into the home folder; an option read before the
// hand-off is too late to keep, and the launcher says so.
#include "launcher/ToolkitOptions.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A home folder of the case's own; the case's process ends with it.
void UseEmptyHome() {
    char folder[] = "/tmp/toolkit-home-XXXXXX";
    ::setenv("HOME", ::mkdtemp(folder), 1);
}

bool HomeHoldsAnything() { return !fs::is_empty(std::getenv("HOME")); }

TEST(ToolkitOptions, TheHandOffGivesTheDefaultsAndWritesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UseEmptyHome();
            porvex::KeepToolkitOptionsInMemory();
            porvex::KeepToolkitOptionsInMemory();  // a second dialog of the run
            const bool defaults = Fl::option(Fl::OPTION_VISIBLE_FOCUS) && !Fl::option(Fl::OPTION_ARROW_FOCUS) &&
                                  Fl::option(Fl::OPTION_SHOW_TOOLTIPS);
            std::fprintf(stderr, "defaults %d, home %s\n", defaults, HomeHoldsAnything() ? "written" : "empty");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "defaults 1, home empty");
}

TEST(ToolkitOptions, AnOptionReadBeforeTheHandOffIsSaid) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UseEmptyHome();
            (void)Fl::option(Fl::OPTION_VISIBLE_FOCUS);
            porvex::KeepToolkitOptionsInMemory();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "options were read before the launcher could keep them");
}

}  // namespace
