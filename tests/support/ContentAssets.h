#pragma once
// The generated content set's asset manager, started in a private copy of the set made the
// current folder (ContentCopy.h). A message box the manager raises (an asset it cannot find)
// is answered at once rather than waited on; the hook is taken away and the manager stopped
// however the test ends, an ASSERT's early return included.
#include "ContentCopy.h"
#include "assets/AssetMan.h"
#include "platform/process.h"

class ContentAssets {
public:
    ContentAssets() {
        pf::SetMessageBoxHook(AnswerOk);
        m_started = m_folder.Ready() && m_assets.StartManager() == 0;
    }
    ~ContentAssets() {
        if (m_started) m_assets.StopManager();
        pf::SetMessageBoxHook(nullptr);
    }
    ContentAssets(const ContentAssets&) = delete;
    ContentAssets& operator=(const ContentAssets&) = delete;

    // False when no content set is built or the manager did not start: the test fails, since
    // the build always makes the set.
    bool Ready() const { return m_started; }
    CAssetMan& Assets() { return m_assets; }

private:
    static pf::MbAnswer AnswerOk(std::string_view, std::string_view, pf::MbIcon, pf::MbButtons) {
        return pf::MbAnswer::Ok;
    }
    ContentFolder m_folder;  // before the manager, which starts in it and is stopped first
    CAssetMan m_assets;
    bool m_started = false;
};
