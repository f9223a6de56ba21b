#pragma once
// Who watches the data values the game reads. Every read through the asset manager (value
// number `index` of data id `dataId` in the data file of asset `assetId`) is reported with what
// answered it, and every look-up of an asset id in the resource table with whether the table
// has it, so that a run of the game can list what its content set feeds, what it leaves to the
// dictionary and which assets it asked for in vain. The game program installs a recorder only when a trace is asked for
// (SKARVEL_TRACE_DATA); otherwise, and in tests, tools and benchmarks, nothing watches.
#include "base/HostSlot.h"

namespace datareads {

// What answered a read.
enum class EAnswer {
    kRecord,   // a value the data file stores
    kDefault,  // the dictionary's default: the file stores no such value (a string: empty)
    kNone,     // nothing: no data file, or a data id its file type does not list; the read fails
};

// The index a count of values (`CAssetMan::GetDataCount`) is reported with.
constexpr int kCountIndex = -1;

}  // namespace datareads

class IDataReadObserver {
public:
    virtual ~IDataReadObserver() = default;
    virtual void DataRead(int assetId, int dataId, int index, datareads::EAnswer answer) {
        (void)assetId, (void)dataId, (void)index, (void)answer;
    }
    // An asset id looked up in the resource table (for its bytes, its path or its script).
    virtual void TableLookUp(int assetId, bool found) { (void)assetId, (void)found; }
    // An asset whose bytes could not be had: neither a library nor a file at its path gave them
    // (whether or not the table lists it), or a mesh whose bytes did not load.
    virtual void LoadFailed(int assetId) { (void)assetId; }
};

// The installed observer, or a do-nothing one. The caller keeps ownership; null removes it.
inline IDataReadObserver& DataReadObserver() { return HostSlotOf<IDataReadObserver>().Get(); }
inline void SetDataReadObserver(IDataReadObserver* observer) {
    HostSlotOf<IDataReadObserver>().Set(observer);
}
