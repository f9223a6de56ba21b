// The world factory's registry of object classes by factory type.
#include "world/ObjectTypes.h"

#include <gtest/gtest.h>

namespace {

struct FakeType : CWorldObjectType {
    CWorldObject* Make(int, int) override { return reinterpret_cast<CWorldObject*>(this); }
    bool IsActive() const override { return true; }
};

}  // namespace

TEST(WorldObjectTypes, RegisteredTypesAnswerAndEveryOtherTypeMakesNothing)
{
    CWorldObjectTypes types;
    FakeType car;
    types.Register(6, &car);
    types.Register(24, &car);  // past the last factory type: ignored
    types.Register(-1, &car);  // a kind without a type: ignored
    struct Case {
        int type;
        bool made;
    } cases[] = {{6, true}, {5, false}, {24, false}, {-1, false}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(types.Find(c.type).Make(100, 0) != nullptr, c.made);
        EXPECT_EQ(types.Find(c.type).IsActive(), c.made);
    }
    types.Clear();
    EXPECT_EQ(types.Find(6).Make(100, 0), nullptr);
}
