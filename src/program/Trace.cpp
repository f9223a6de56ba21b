/*
 * Appends trace lines to files named by environment variables, and reports data reads the same
 * way. While its variable names a file, an observer object is registered with the data-reading
 * code; its callbacks drop repeats by means of sets and hand the rest to the one appending
 * function. The sets belong to the observer, so a new install starts with nothing seen.
 */
#include "program/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "assets/DataReads.h"

void AppendTraceLine(const char* variable, const std::string& line) {
    const char* path = std::getenv(variable);
    if (!path || !*path) return;
    // A file that cannot be opened drops the line, and the caller is not told.
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void TraceManagers(const std::string& line) { AppendTraceLine("SKARVEL_TRACE_MANAGERS", line); }

namespace {

constexpr const char* kDataTraceVariable = "SKARVEL_TRACE_DATA";

class CDataReadTrace final : public IDataReadObserver {
public:
    void DataRead(int assetId, int dataId, int index, datareads::EAnswer answer) override {
        // A value is read every frame by some: each distinct read is written once.
        if (!m_seen.emplace(assetId, dataId, index, answer).second) return;
        const char* said = answer == datareads::EAnswer::kRecord    ? "record"
                           : answer == datareads::EAnswer::kDefault ? "default"
                                                                    : "none";
        // Asset 12, data id 3, index 0, answered from a record, is written as "12 3 0 record".
        const std::string where = index == datareads::kCountIndex ? "count" : std::to_string(index);
        AppendTraceLine(kDataTraceVariable,
                        std::to_string(assetId) + " " + std::to_string(dataId) + " " + where + " " + said);
    }

    // "table <asset id> found|missing", once per id and answer.
    void TableLookUp(int assetId, bool found) override {
        if (!m_looked.emplace(assetId, found).second) return;
        AppendTraceLine(kDataTraceVariable,
                        "table " + std::to_string(assetId) + (found ? " found" : " missing"));
    }

    // "load <asset id> failed", once per id.
    void LoadFailed(int assetId) override {
        if (!m_failed.insert(assetId).second) return;
        AppendTraceLine(kDataTraceVariable, "load " + std::to_string(assetId) + " failed");
    }

private:
    // The answer is part of the key: a value first answered by default and later by a record gives
    // two lines.
    std::set<std::tuple<int, int, int, datareads::EAnswer>> m_seen;
    std::set<std::pair<int, bool>> m_looked;
    std::set<int> m_failed;
};

std::unique_ptr<CDataReadTrace> g_dataReadTrace;

}  // namespace

void InstallDataReadTrace() {
    const char* path = std::getenv(kDataTraceVariable);
    if (!path || !*path) return;
    g_dataReadTrace = std::make_unique<CDataReadTrace>();
    SetDataReadObserver(g_dataReadTrace.get());
}

void RemoveDataReadTrace() {
    if (!g_dataReadTrace) return;
    // Unregister before destroying, or the readers would keep a pointer to a dead observer.
    SetDataReadObserver(nullptr);
    g_dataReadTrace.reset();
}
