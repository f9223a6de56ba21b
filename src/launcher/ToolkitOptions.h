#pragma once
// FLTK reads its global options (visible focus, tooltips, ...) from preference files the first
// time one is asked for, which any button taking the focus does, and then writes those files
// back: "~/.fltk/fltk.org/fltk.prefs", and "/etc/fltk/fltk.org/fltk.prefs" when run as root.
// The launcher and its helpers keep nothing outside the settings file and the install, and FLTK
// offers no switch for it in 1.3: this marks the options as read, with the values FLTK takes
// when no preference file exists, before the first window is made.

namespace porvex {

void KeepToolkitOptionsInMemory();

}  // namespace porvex
