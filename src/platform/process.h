#pragma once
// Process services: the single-instance guard, restarting the program in place, the program's
// path and command line, message boxes and the abnormal end of the program.

#include "platform/display.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pf {

// ---- Single instance -------------------------------------------------------------------------
// A lock file <runtime folder>/<name>.lock held with flock while the program runs; the runtime
// folder is $XDG_RUNTIME_DIR, else /tmp/skarvel-<uid> (made private to the user; refused when
// someone else owns it or may enter it). The holder writes its process id into it. The
// descriptor closes on exec, so a restarted image takes the lock again. Failed means the lock
// could not be taken at all (not that another copy holds it); error then says why, naming the
// file or folder.
enum class InstanceLock { Acquired, AlreadyExists, Failed };
InstanceLock AcquireInstanceLock(std::string_view name, std::string* error = nullptr);
void ReleaseInstanceLock();
// Empty (with error set) when no runtime folder can be used.
std::string InstanceLockPath(std::string_view name, std::string* error = nullptr);

// Process id of another live program that holds the lock of name (never our own id); 0 if none.
int OtherInstancePid(std::string_view name);
// Asks that program to bring its window to the front (SIGUSR1); true when the signal went out.
bool RaiseOtherInstance(std::string_view name);
// Installs the handler for that request; TakeRaiseRequest answers true once per request
// received. The window module polls it in its message pump.
void InstallRaiseHandler();
bool TakeRaiseRequest();
// A hang-up (SIGHUP: the terminal closed, the session ended) asks the game to close, as SDL
// makes SIGINT and SIGTERM do: the window module's pump turns the request into the main
// window's close, so the game stops as a player's close stops it and saves what a close saves.
// A hang-up ignored when the program started stays ignored. TakeHangUpRequest answers true
// once per hang-up received.
void InstallHangUpHandler();
bool TakeHangUpRequest();

// ---- Program path and command line -----------------------------------------------------------
// Absolute path of the running executable.
std::string ModulePath();

// The command line as one string without the program name: argv[1..] joined by single blanks.
// The program's entry stores it once; CommandLine() answers "" before that.
void SetCommandLine(int argc, char** argv);
std::string JoinCommandLine(int argc, char** argv);
const std::string& CommandLine();

// The restart word the program adds to its own command line.
inline constexpr const char* kRestartWord = " RESTART";
// oldLine with " RESTART" appended, unless it already holds it (so repeated restarts never let
// the line grow).
std::string BuildRestartCommandLine(std::string_view oldLine);

// Replaces the running image with a new one of the same executable, whose command line is
// commandLine (passed as one argument, so CommandLine() reads it back unchanged; an empty line
// passes no argument). Returns only when that failed.
bool ExecSelf(const std::string& commandLine);

// ---- Message boxes ---------------------------------------------------------------------------
// A modal box with text, caption and buttons, shown by the installed display (display.h);
// returns the button chosen.
MbAnswer MessageBox(std::string_view text, std::string_view caption, MbIcon icon, MbButtons buttons);

// Tests replace the box with their own function; null restores the normal one.
using MessageBoxHook = MbAnswer (*)(std::string_view text, std::string_view caption, MbIcon icon,
                                    MbButtons buttons);
void SetMessageBoxHook(MessageBoxHook hook);

// ---- Memory ----------------------------------------------------------------------------------
// The game's reserve: what its start reads up to the first frame (about 40 MiB), with room.
inline constexpr std::size_t kStartHeapReserve = std::size_t{64} << 20;
// Grows the heap once, early, by reserve bytes marked for the kernel's large pages (2 MiB where
// transparent huge pages are allowed on request), and keeps the pictures' and sounds' big
// buffers in it rather than in mappings of their own. Call first thing in main, before threads.
// True when the heap was grown and marked. False under another allocator (the sanitizers'),
// which is left as it was, or where the kernel refuses the advice: the heap then works as
// glibc's usual one, only with the big buffers kept in it.
bool PlaceHeapInLargePages(std::size_t reserve = kStartHeapReserve);

// ---- Ending the program ----------------------------------------------------------------------
// Ends the program at once with exit status 3, after a short note on stderr; no destructor or
// exit handler runs.
[[noreturn]] void AbortProgram();

// ---- Graphics library version ----------------------------------------------------------------
// The version of the graphics layer as the game's check expects it: version word 0x00040007 and
// the revision word. Non-zero: the query worked.
int GetDirectXVersion(std::uint32_t* version, std::uint32_t* revision);

}  // namespace pf
