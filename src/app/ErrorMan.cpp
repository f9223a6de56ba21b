/*
 * Manages the files behind the numbered channels and turns error codes into text. A channel reads
 * through m_files and writes through m_recordings; opening it closes both first, so at most one of
 * the two is in use. A failed write is remembered in m_writeFailed until the close, which decides
 * whether the recording replaces the file under the channel's name. Paths come from one table of
 * names, used alike for opening and for the clean-up at construction.
 */
#include "app/ErrorMan.h"

#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/fs.h"
#include "platform/writefolder.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The position in this table is the channel number, so entries must not be reordered: "IO1.log" to
// "IO4.log" have to stay at 11 to 14, the range that IsInputChannel tests.
const char* const kLogNames[CErrorMan::kChannelCount] = {
    "app.log",      "3dman.log",       "tex.log",           "fatalerror.log",    "fileaccess.log",
    "data.log",     "performance.log", "WorldObject.log",   "FilterInclude.log", "FilterExclude.log",
    "IOTimer.log",  "IO1.log",         "IO2.log",           "IO3.log",           "IO4.log",
    "Workshop.log", "StartUp.log",     "ScriptParsing.log", "Sound.log",         "RouteNode.log",
    "Cache.log",
};

// Keeps at most size - 1 bytes, because the terminator needs the last one: "No error." into 4
// bytes becomes "No ". A null buffer or a size of 0 is left alone, which also keeps size - 1 from
// wrapping round.
void CopyCut(char* buffer, std::size_t size, const char* text) {
    if (!buffer || size == 0) return;
    std::size_t len = std::strlen(text);
    if (len >= size) len = size - 1;
    std::memcpy(buffer, text, len);
    buffer[len] = '\0';
}

}  // namespace

// The clean-up runs before any channel is open and touches no member, so it may come before the
// loop. The loop is needed because the raw file pointers start out indeterminate, and CloseLog
// tests them before closing.
CErrorMan::CErrorMan() {
    DeleteLogs();
    for (int i = 0; i < kChannelCount; ++i) {
        m_files[i] = nullptr;
        m_writeFailed[i] = false;
    }
}

// A recording still open at this point is finished as by any other close: it takes its name unless
// a write failed.
CErrorMan::~CErrorMan() {
    for (int i = 0; i < kChannelCount; ++i) CloseLog(i);
}

// The bodies are empty, so the errorMan pointer is never followed and a null one does no harm.
void CErrorMan::Log(CErrorMan*, int, const char*) {}
void CErrorMan::LogFormatted(CErrorMan*, int, const char*, const char*, ...) {}
void CErrorMan::LogError(int, const char*) {}
void CErrorMan::LogDXError(int, const char*, int) {}
void CErrorMan::LogObject(const char*) {}

namespace {

bool IsInputChannel(int channel) {
    return channel >= CErrorMan::kFirstInputChannel && channel <= CErrorMan::kLastInputChannel;
}

// The logs and the recorded input lie where the game writes (the content folder, or the
// player's own folder when the install cannot be written); `path` is a log path ".\name".
std::string LogFile(const char* path) { return pf::InWriteFolder(path + 2); }

}  // namespace

bool CErrorMan::OpenLog(int channel, bool write) {
    if (!IsInputChannel(channel)) return false;
    // Closing comes before the open so that a recording just made takes its name first; opening
    // the same channel for reading then finds the new recording rather than the one before it.
    CloseLog(channel);
    char path[kPathSize];
    if (!MakeLogPath(channel, path, sizeof path)) return false;
    if (!write) {
        m_files[channel] = pf::OpenFile(LogFile(path), "rb");
        return m_files[channel] != nullptr;
    }
    // A recording is made afresh under a temporary name, whatever stands at the names (a link
    // among them), and takes the channel's name when it closes whole.
    pf::TemporaryFile recording;
    // Created in a local object, so a failure leaves the channel closed instead of half open.
    if (!recording.Create(pf::Resolve(LogFile(path)))) return false;
    m_recordings[channel] = std::move(recording);
    m_writeFailed[channel] = false;
    return true;
}

bool CErrorMan::ReadLog(int channel, void* buffer, std::size_t count) {
    if (channel < 0 || channel >= kChannelCount || !buffer) return false;
    // Only a channel without a reader, or one being recorded, is opened here. Otherwise the file
    // position carries on between calls: two reads of 16 bytes give bytes 0 to 15, then 16 to 31.
    // Reading from a channel that is being recorded ends that recording.
    if (!m_files[channel] || m_recordings[channel].Stream()) {
        if (!OpenLog(channel, false)) return false;
    }
    if (!m_files[channel]) return false;
    // With an element size of 1, fread's result is a byte count. On a short read the bytes that
    // did come are already in buffer, although the answer is false.
    return std::fread(buffer, 1, count, m_files[channel]) == count;
}

bool CErrorMan::WriteLog(int channel, const void* buffer, std::size_t count) {
    if (channel < 0 || channel >= kChannelCount || !buffer || !m_recordings[channel].Stream()) return false;
    // The flag is only ever set here, never cleared, so after one failure each later write to the
    // same recording also answers false, even if its own bytes went out.
    if (std::fwrite(buffer, 1, count, m_recordings[channel].Stream()) != count) m_writeFailed[channel] = true;
    return !m_writeFailed[channel];
}

bool CErrorMan::CloseLog(int channel) {
    // A channel outside the table has nothing to lose, so this counts as a successful close.
    if (channel < 0 || channel >= kChannelCount) return true;
    if (m_files[channel]) std::fclose(m_files[channel]);
    m_files[channel] = nullptr;
    bool kept = true;
    if (pf::TemporaryFile& recording = m_recordings[channel]; recording.Stream()) {
        // A recording whose write failed is dropped (its temporary removed): the last whole one stays.
        const std::string target = recording.Target();
        // Cleared so that a value found below comes from putting the file in place and not from
        // some earlier call.
        errno = 0;
        // The order of the test matters: after a failed write PutInPlace is not called, so the
        // file under the channel's name is not touched.
        kept = !m_writeFailed[channel] && recording.PutInPlace(pf::Sync::NoWait);
        if (!kept) {
            // After a failed write errno is still the 0 set above, and the message reports EIO, a
            // general input/output error.
            const int error = errno != 0 ? errno : EIO;
            std::fprintf(stderr,
                         "skarvel: the recorded input %s could not be kept (%s): the last whole one stays\n",
                         target.c_str(), std::strerror(error));
        }
        recording.Discard();
    }
    // Reset for the next recording on this channel, which must not inherit the failure.
    m_writeFailed[channel] = false;
    return kept;
}

const char* CErrorMan::ChannelFileName(int channel) {
    if (channel < 0 || channel >= kChannelCount) return nullptr;
    return kLogNames[channel];
}

// The room is checked before the first byte is written. The 3 stands for the two characters of
// ".\" and the terminator: "IO1.log" has 7 characters and needs 10 bytes. The longest names in the
// table have 17 and need 20, well within kPathSize.
bool CErrorMan::MakeLogPath(int channel, char* buffer, std::size_t size) {
    const char* name = ChannelFileName(channel);
    if (!name || !buffer) return false;
    if (std::strlen(name) + 3 > size) return false;
    // LogFile skips exactly two characters to get back to the bare name, so a change to this
    // prefix must be made there too.
    std::strcpy(buffer, ".\\");
    std::strcat(buffer, name);
    return true;
}

void CErrorMan::DeleteLogs() {
    char path[kPathSize];
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if (!MakeLogPath(channel, path, sizeof path)) continue;
        // The recorded input survives; only a recording a crash left unfinished goes.
        if (IsInputChannel(channel))
            pf::RemoveStaleTemporaries(pf::Resolve(LogFile(path)));
        else
            pf::DeleteFile(LogFile(path));
    }
}

// errno is read at the moment of the call, so call this straight after the failure, before another
// library call can change it.
void GetLastErrorText(char* buffer, std::size_t size) { CopyCut(buffer, size, std::strerror(errno)); }

namespace {

// One row of the table that DXErrorToText searches from the top; if two rows had the same code,
// the first would win.
struct ResultText {
    int code;
    const char* text;
};

// Our own wording for the results the graphics layer returns.
const ResultText kResultTexts[] = {
    {pf::DDERR_GENERIC, "An undetermined error occurred in the surface layer."},
    {pf::DDERR_INVALIDPARAMS, "One or more of the parameters passed to the method are incorrect."},
    {pf::DDERR_OUTOFMEMORY, "There is not enough memory to perform the operation."},
    {pf::DDERR_INCOMPATIBLEPRIMARY, "The primary surface does not match the existing one."},
    {pf::DDERR_INVALIDCAPS, "The requested capabilities are not supported."},
    {pf::DDERR_INVALIDOBJECT, "The object passed is not a valid surface layer object."},
    {pf::DDERR_INVALIDPIXELFORMAT, "The pixel format is not valid."},
    {pf::DDERR_NOALPHAHW, "No alpha blending support is available."},
    {pf::DDERR_NOCOOPERATIVELEVELSET, "No cooperative level has been set."},
    {pf::DDERR_NOEXCLUSIVEMODE, "The operation needs exclusive mode."},
    {pf::DDERR_NOFLIPHW, "Flipping visible surfaces is not supported."},
    {pf::DDERR_NOZBUFFERHW, "No z-buffer support is available."},
    {pf::DDERR_NOOVERLAYHW, "No overlay support is available."},
    {pf::DDERR_OUTOFVIDEOMEMORY, "There is not enough display memory to perform the operation."},
    {pf::DDERR_NODIRECTDRAWHW, "No display hardware is available."},
    {pf::DDERR_PRIMARYSURFACEALREADYEXISTS, "A primary surface already exists."},
    {pf::DDERR_NOMIPMAPHW, "Mipmaps are not supported."},
    {pf::DDERR_UNSUPPORTEDMODE, "The display mode is not supported."},
    {pf::DDERR_NOEMULATION, "Software emulation is not available."},
    {pf::DDERR_INVALIDRECT, "The rectangle lies outside the surface."},
    {pf::DDERR_WASSTILLDRAWING, "The surface is still busy with a previous operation."},
    {pf::DDERR_NOTLOCKED, "The surface is not locked."},
    {pf::DDERR_SURFACEBUSY, "The surface is locked and cannot be used for this operation."},
    {pf::DDERR_UNSUPPORTED, "The operation is not supported."},
    {pf::DDERR_NOTFOUND, "The requested item was not found."},
    {pf::DDERR_NOCOLORKEY, "The surface has no colour key."},
    {pf::DDERR_NOTFLIPPABLE, "The surface cannot be flipped."},
    {pf::DDERR_SURFACEALREADYATTACHED, "The surface is already attached."},
    {pf::DDERR_CANNOTATTACHSURFACE, "The surface cannot be attached."},
    {pf::DDERR_NOCLIPPERATTACHED, "No clipper is attached to the surface."},
    {pf::D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {pf::D3DERR_INVALIDPRIMITIVETYPE, "D3DERR_INVALIDPRIMITIVETYPE"},
    {pf::D3DERR_INVALIDVERTEXTYPE, "D3DERR_INVALIDVERTEXTYPE"},
    {pf::D3DERR_VBUF_LOCKED, "D3DERR_VBUF_LOCKED"},
    {pf::D3DERR_NOTINBEGIN, "D3DERR_NOTINBEGIN"},
    {pf::D3DERR_INBEGIN, "D3DERR_INBEGIN"},
    {pf::D3DERR_LIGHT_SET_FAILED, "D3DERR_LIGHT_SET_FAILED"},
    {pf::D3DERR_SCENE_IN_SCENE, "D3DERR_SCENE_IN_SCENE"},
    {pf::D3DERR_SCENE_NOT_IN_SCENE, "D3DERR_SCENE_NOT_IN_SCENE"},
    {pf::D3DERR_ZBUFFER_NOTPRESENT, "D3DERR_ZBUFFER_NOTPRESENT"},
    {pf::D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS"},
    {pf::D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
};

}  // namespace

// Zero is answered before the search, since the table has no row for success, and a code without a
// row gets a fixed text. A buffer with room for at least one byte therefore ends up terminated on
// every path.
void DXErrorToText(char* buffer, std::size_t size, int resultCode) {
    if (resultCode == 0) {
        CopyCut(buffer, size, "No error.");
        return;
    }
    for (const ResultText& entry : kResultTexts) {
        if (entry.code == resultCode) {
            CopyCut(buffer, size, entry.text);
            return;
        }
    }
    CopyCut(buffer, size, "Unrecognized error value.");
}
