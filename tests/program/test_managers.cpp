// The manager list: one entry per manager, each with its own place in the stop order.
#include "program/Managers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(ManagerList, EveryEntryStartsAndHasItsOwnNameAndStopPlace) {
    std::set<std::string> names;
    std::set<int> stopPlaces;
    for (const SManagerEntry& entry : GameManagers()) {
        SCOPED_TRACE(entry.name);
        EXPECT_NE(entry.start, nullptr);
        EXPECT_TRUE(names.insert(entry.name).second) << "named twice";
        // An entry that stops has a place of its own, so that the stop order is never a tie.
        EXPECT_EQ(entry.stop != nullptr, entry.stopOrder > 0);
        if (entry.stop) {
            EXPECT_TRUE(stopPlaces.insert(entry.stopOrder).second) << "stop place taken twice";
        }
    }
}
