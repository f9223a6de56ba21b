#include "launcher/ToolkitOptions.h"

#include <FL/Fl.H>

#include <cstdio>

namespace porvex {

namespace {

// The values FLTK 1.3 takes when no preference file exists, in the order of its options. Should
// FLTK gain, lose or reorder an option, these no longer line up and the build stops here.
static_assert(Fl::OPTION_ARROW_FOCUS == 0 && Fl::OPTION_VISIBLE_FOCUS == 1 && Fl::OPTION_DND_TEXT == 2 &&
                  Fl::OPTION_SHOW_TOOLTIPS == 3 && Fl::OPTION_FNFC_USES_GTK == 4 && Fl::OPTION_LAST == 5,
              "FLTK's options changed: check the defaults below against Fl::option()");
constexpr unsigned char kDefaults[Fl::OPTION_LAST] = {
    0,  // arrow keys move the focus: off
    1,  // visible focus: on
    1,  // text drag and drop: on
    1,  // tooltips: on
    1,  // the native file chooser uses GTK: on
};

using OptionValues = unsigned char[Fl::OPTION_LAST];

// Fl keeps its options and the flag that they were read in two private static members. The
// language waives access checks in an explicit instantiation, so the one below may name them:
// it defines these two functions, which hand back the members' addresses. Nothing runs before
// main for it, so no order of static initialisation can leave them unset.
OptionValues& Options();
unsigned char& OptionsRead();

template <OptionValues* Values, unsigned char* Read>
struct OptionsAccess {
    friend OptionValues& Options() { return *Values; }
    friend unsigned char& OptionsRead() { return *Read; }
};

template struct OptionsAccess<&Fl::options_, &Fl::options_read_>;

}  // namespace

void KeepToolkitOptionsInMemory() {
    static bool kept = false;  // the dialog may be made more than once in a run
    if (kept) return;
    if (OptionsRead()) {
        // Something asked for an option before this hand-off: FLTK has already read its
        // preference files and may write them back.
        std::fprintf(stderr, "Porvex: the toolkit's options were read before the launcher could keep them in "
                             "memory; its preference files may be written\n");
        return;
    }
    for (int i = 0; i < Fl::OPTION_LAST; ++i) Options()[i] = kDefaults[i];
    OptionsRead() = 1;
    kept = true;
}

}  // namespace porvex
