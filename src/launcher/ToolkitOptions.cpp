#include "launcher/ToolkitOptions.h"

#include <FL/Fl.H>

namespace porvex {

namespace {

// Fl keeps its options and the flag that they were read in two private static members. The
// language waives access checks in an explicit instantiation, so the one below may name them:
// its static member, made before main, hands their addresses to the slot.
using OptionValues = unsigned char[Fl::OPTION_LAST];

struct OptionsSlot {
    static inline OptionValues* values = nullptr;
    static inline unsigned char* read = nullptr;
};

template <OptionValues* Values, unsigned char* Read>
struct OptionsAccess {
    static inline const bool taken = (OptionsSlot::values = Values, OptionsSlot::read = Read, true);
};

template struct OptionsAccess<&Fl::options_, &Fl::options_read_>;

}  // namespace

void KeepToolkitOptionsInMemory() {
    if (!OptionsSlot::values || !OptionsSlot::read || *OptionsSlot::read) return;
    OptionValues& values = *OptionsSlot::values;
    values[Fl::OPTION_ARROW_FOCUS] = 0;
    values[Fl::OPTION_VISIBLE_FOCUS] = 1;
    values[Fl::OPTION_DND_TEXT] = 1;
    values[Fl::OPTION_SHOW_TOOLTIPS] = 1;
    values[Fl::OPTION_FNFC_USES_GTK] = 1;
    *OptionsSlot::read = 1;
}

}  // namespace porvex
