// An animation description of any text: parsed, every track played for a while.
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/Animator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto animator = CAnimator::Parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!animator) return 0;
    for (size_t track = 0; track < animator->GetTrackCount() && track < 8; ++track) {
        animator->SetAnim(int(track));
        animator->Resume();
        for (int i = 0; i < 64; ++i) animator->Update(i % 3 ? 1.0f : 0.5f);
    }
    return 0;
}
