#pragma once
// The one mapping from the game's resolution index to its screen size: 0 is 640 x 480, 1 is
// 800 x 600, 2 is 1024 x 768. Every screen is drawn for one of these (the art of the front end
// exists for 0 and 1 only).
// The resolution indices.
enum EScreenMode { kScreen640 = 0, kScreen800 = 1, kScreen1024 = 2 };

struct SScreenSize {
    int width = 0;
    int height = 0;
};

// False, leaving out as it is, for any other index.
constexpr bool GetScreenSize(int resolution, SScreenSize& out) {
    constexpr SScreenSize kSizes[] = {{640, 480}, {800, 600}, {1024, 768}};
    if (resolution < 0 || resolution >= static_cast<int>(sizeof(kSizes) / sizeof(kSizes[0]))) return false;
    out = kSizes[resolution];
    return true;
}
