// The animator: description parsing with its quirks, track timing, loops, ping-pong, chains and
// texture steps; damaged descriptions are refused or mended, never looped on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FakeObjectData.h"
#include "base/BrevanReport.h"
#include "engine/Mesh.h"
#include "render/Animator.h"

namespace {

int g_warnings = 0;
void CountWarning(const char*) { ++g_warnings; }

// Frame values of n updates at time scale 1.
std::vector<float> Frames(CAnimator& a, int n) {
    std::vector<float> out;
    // Element i is the frame after update i + 1, so f[29] in the tests below is the thirtieth
    // update.
    for (int i = 0; i < n; ++i) out.push_back(a.Update(1.0f));
    return out;
}

}  // namespace

// A key counts when the item merely contains it, so MYSTART sets the start and PINGPONG=0 still
// turns ping-pong on. An item without "=" runs on into the next one: PINGPONG,CHAIN=2 yields both,
// while PINGPONG,START=4 yields only the start. Unknown keys and text outside the brackets are
// ignored, and an absent CHAIN reads as -1.
TEST(Animator, ParsesKeysByContainmentAndJoinedItems) {
    struct Case {
        const char* text;
        float start;
        int chain;
        bool pingPong;
    } cases[] = {
        {"(ANIM_ID=0,START=2,END=30,LENGTH=30)", 2, -1, false},
        {"(ANIM_ID=0,MYSTART=3,END=30,LENGTH=30)", 3, -1, false},
        {"(ANIM_ID=0,START=0,END=30,LENGTH=30,PINGPONG=0)", 0, -1, true},
        {"(ANIM_ID=0,START=0,END=30,LENGTH=30,PINGPONG,CHAIN=2)", 0, 2, true},
        {"(ANIM_ID=0,END=30,LENGTH=30,PINGPONG,START=4)", 4, -1, false},
        {"junk (ANIM_ID=0,START=1,END=30,LENGTH=30,WHATEVER=9) more junk", 1, -1, false},
    };
    for (const Case& c : cases) {
        auto a = CAnimator::Parse(c.text);
        ASSERT_TRUE(a) << c.text;
        const CAnimator::CAnim* t = a->GetTrack(0);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->start, c.start) << c.text;
        EXPECT_EQ(t->chain, c.chain) << c.text;
        EXPECT_EQ(t->pingPong, c.pingPong) << c.text;
    }
}

TEST(Animator, RefusesGroupsThatCannotPlay) {
    g_warnings = 0;
    // Two calls run under the counter: END before START is refused, while LENGTH=0 is mended and
    // still gives an animator, hence two warnings.
    BrevanSetWarningHandler(CountWarning);
    EXPECT_FALSE(CAnimator::Parse("(ANIM_ID=0,START=10,END=5,LENGTH=30)"));
    EXPECT_TRUE(CAnimator::Parse("(ANIM_ID=0,START=0,END=5,LENGTH=0)"));
    BrevanSetWarningHandler(nullptr);
    EXPECT_EQ(g_warnings, 2);  // each refusal or mend is said
    // The first two texts hold no group; each of the others spoils one thing in a group. The nan
    // row matters because ordered comparisons with NaN are false, so a check for END below START
    // alone would let it pass.
    for (const char* text :
         {"", "no groups", "(ANIM_ID=0,START=10,END=5,LENGTH=30)", "(START=0,END=5,LENGTH=3)",
          "(ANIM_ID=-4,START=0,END=5,LENGTH=3)", "(ANIM_ID=0,START=-1,END=5,LENGTH=3)",
          "(ANIM_ID=0,START=0,END=5,LENGTH=-3)", "(ANIM_ID=0,START=nan,END=5,LENGTH=3)",
          "(ANIM_ID=0,START=0,END=inf,LENGTH=3)", "(ANIM_ID=99999999,START=0,END=5,LENGTH=3)"})
        EXPECT_FALSE(CAnimator::Parse(text)) << text;
    // A group without ")" runs to the end of the text.
    EXPECT_TRUE(CAnimator::Parse("(ANIM_ID=0,START=0,END=5,LENGTH=5"));
}

TEST(Animator, TimingLoopsPingPongAndChains) {
    // LENGTH counts updates at time scale 1, so 30 frames over 30 updates move one frame each.
    auto once = CAnimator::Parse("(ANIM_ID=0,START=0,END=30,LENGTH=30)");
    ASSERT_TRUE(once->SetAnim(0));
    std::vector<float> f = Frames(*once, 31);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[29], 30.0f);
    // Finished on the update that reaches 30: no track, the frame stays.
    EXPECT_EQ(once->GetCurrentAnimId(), -1);
    EXPECT_EQ(once->GetCurrentFrame(), -1.0f);
    EXPECT_EQ(f[30], 30.0f);

    // Two passes of 30 updates. Each pass ends by going back to START, so the last one ends on 0,
    // where the track without NUM_LOOPS stayed on 30.
    auto loops = CAnimator::Parse("(ANIM_ID=0,START=0,END=30,LENGTH=30,NUM_LOOPS=2)");
    loops->SetAnim(0);
    f = Frames(*loops, 61);
    EXPECT_EQ(f[28], 29.0f);
    EXPECT_EQ(f[29], 0.0f);  // back to the start, the overshoot dropped
    EXPECT_EQ(f[59], 0.0f);
    EXPECT_EQ(loops->GetCurrentAnimId(), -1);

    // One loop covers the way out and back: 30 updates up to 30, then 30 down to 0.
    auto pingPong = CAnimator::Parse("(ANIM_ID=0,START=0,END=30,LENGTH=30,PINGPONG=1,NUM_LOOPS=1)");
    pingPong->SetAnim(0);
    f = Frames(*pingPong, 60);
    EXPECT_EQ(f[29], 30.0f);
    EXPECT_EQ(f[30], 29.0f);
    EXPECT_EQ(f[59], 0.0f);
    EXPECT_TRUE(pingPong->IsStopped());

    // Track 0 ends on the second update and the third already gives 10 + 1 = 11, so the switch to
    // track 1 costs no update of its own.
    auto chained =
        CAnimator::Parse("(ANIM_ID=0,START=0,END=2,LENGTH=2,CHAIN=1)(ANIM_ID=1,START=10,END=20,LENGTH=10)");
    chained->SetAnim(0);
    f = Frames(*chained, 3);
    EXPECT_EQ(chained->GetCurrentAnimId(), 1);
    EXPECT_EQ(f[2], 11.0f);
    EXPECT_FALSE(chained->SetAnim(2));
    EXPECT_FALSE(chained->SetAnim(-1));
    EXPECT_EQ(chained->GetCurrentAnimId(), 1);

    // Stopped: Update returns the last frame until resumed.
    chained->Stop();
    EXPECT_EQ(chained->Update(1.0f), 11.0f);
    chained->Resume();
    // The time spent stopped is not caught up: the frame goes from 11 to 12.
    EXPECT_EQ(chained->Update(1.0f), 12.0f);
}

TEST(Animator, ZeroLengthAndTimeScaleNeverGiveAnUndefinedFrame) {
    // LENGTH 0 would divide by zero: the track plays over one thirtieth of a second.
    auto a = CAnimator::Parse("(ANIM_ID=0,START=5,END=10,LENGTH=0,NUM_LOOPS=-1)");
    ASSERT_TRUE(a);
    a->SetAnim(0);
    for (float frame : Frames(*a, 5)) EXPECT_TRUE(std::isfinite(frame));
    // 1e-44 is not zero, so a check for zero alone misses it, yet 30 / 1e-44 is beyond the largest
    // float and gives infinity. Infinity times a time scale of 0 is NaN, which is why the scales
    // alternate between 0 and 1.
    auto tiny = CAnimator::Parse("(ANIM_ID=0,START=0,END=30,LENGTH=1e-44,PINGPONG,NUM_LOOPS=-1)");
    ASSERT_TRUE(tiny);
    tiny->SetAnim(0);
    for (float scale : {0.0f, 1.0f, 0.0f, 1.0f}) EXPECT_TRUE(std::isfinite(tiny->Update(scale)));
    // Start equal to end: no texture steps (their size would be 0).
    auto flat = CAnimator::Parse("(ANIM_ID=0,START=4,END=4,LENGTH=3,NUM_LOOPS=-1,TEXANIM=[1-2])");
    ASSERT_TRUE(flat);
    flat->SetAnim(0);
    // Installed only now, so the record covers just the Update below.
    FakeObjectData data;
    EXPECT_TRUE(std::isfinite(flat->Update(1.0f)));
    EXPECT_TRUE(data.textureRequests.empty());
}

TEST(Animator, TextureStepsSwapTheMeshTexturesFromFrameZero) {
    FakeObjectData data;
    // Three textures over 30 frames last 10 frames each. A list with a single texture, as in track
    // 1, gives no texture animation.
    auto a = CAnimator::Parse(
        "(ANIM_ID=0,START=0,END=30,LENGTH=30,TEXANIM=[100-101-102],NUM_LOOPS=-1)"
        "(ANIM_ID=1,START=0,END=30,LENGTH=30,TEXANIM=[5])");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->GetTrack(0)->texAnims.size() == 1);
    EXPECT_TRUE(a->GetTrack(1)->texAnims.empty());
    CMesh mesh;
    mesh.SetVertexCount(3);
    mesh.SetFaceCount(1, 0);
    mesh.GetFaces(0)[0].texture = data.GetEngineTexture(100);
    a->AttachToMesh(&mesh);
    a->SetAnim(0);
    std::vector<CTexture*> shown;
    // 25 updates pass frame 20 but stay short of the loop at 30.
    for (int i = 0; i < 25; ++i) {
        a->Update(1.0f);
        shown.push_back(mesh.GetFaces(0)[0].texture);
    }
    EXPECT_EQ(shown[8], data.GetEngineTexture(100));   // frame 9
    EXPECT_EQ(shown[9], data.GetEngineTexture(101));   // frame 10
    EXPECT_EQ(shown[19], data.GetEngineTexture(102));  // frame 20
}
