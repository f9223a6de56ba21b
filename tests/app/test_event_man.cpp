/*
 * Checks the two ways CEventMan holds messages. A latched message occupies one place per id, where
 * a newer one replaces the older, while posted messages queue up and come out oldest first. Both
 * are fetched by id, and the tests pass null for the out message where only the result matters.
 * The last test covers CMessage itself: its parameters and its serial numbers.
 */
#include "app/EventMan.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(EventMan, LatchedMessagesKeepOnlyTheLatestAndAreTakenOnce) {
    CEventMan events;
    events.SetLatched2(10, 20, ZANKMSG_UI_MOUSE_MOVED);
    events.SetLatched2(30, 40, ZANKMSG_UI_MOUSE_MOVED);
    events.SetKeyPressed(65);
    events.SetKeyPressed(27);
    CMessage m;
    ASSERT_TRUE(events.TakeLatched(ZANKMSG_UI_MOUSE_MOVED, &m));
    EXPECT_EQ(m.GetParamInt(0), 30);
    EXPECT_EQ(m.GetParamInt(1), 40);
    EXPECT_FALSE(events.TakeLatched(ZANKMSG_UI_MOUSE_MOVED, &m));
    // Key 65 was replaced by 27 before anyone took it, so only 27 comes out.
    ASSERT_TRUE(events.TakeLatched(ZANKMSG_KEY_DOWN, &m));
    EXPECT_EQ(m.GetParamInt(0), 27);

    // One click feeds three readers; taking one leaves the others.
    events.SetLatched3(700, 500, 0, ZANKMSG_MOUSE_CLICKED);
    events.SetLatched3(620, 460, 0, ZANKMSG_EDITOR_MOUSE_CLICKED);
    events.SetLatched3(620, 460, 0, ZANKMSG_UI_MOUSE_CLICKED);
    EXPECT_TRUE(events.TakeLatched(ZANKMSG_MOUSE_CLICKED, nullptr));
    EXPECT_TRUE(events.TakeLatched(ZANKMSG_EDITOR_MOUSE_CLICKED, nullptr));
    // The UI click is the one of the three still untaken here, so the failed take below shows that
    // ClearAll dropped it.
    events.ClearAll();
    EXPECT_FALSE(events.TakeLatched(ZANKMSG_UI_MOUSE_CLICKED, nullptr));
}

// A negative coordinate must come back as -5 through GetParamInt, not as a large unsigned value,
// and the button travels as the third parameter.
TEST(EventMan, NegativeCoordinatesAndButtonsSurviveTheTrip) {
    CEventMan events;
    events.SetLatched3(-5, 10, 2, ZANKMSG_UI_MOUSE_CLICKED);
    events.SetCursorImage(28001);
    CMessage m;
    ASSERT_TRUE(events.TakeLatched(ZANKMSG_UI_MOUSE_CLICKED, &m));
    EXPECT_EQ(m.GetParamInt(0), -5);
    EXPECT_EQ(m.GetParamInt(1), 10);
    EXPECT_EQ(m.GetParamInt(2), 2);
    ASSERT_TRUE(events.TakeLatched(ZANKMSG_SET_POINTER_IMAGE, &m));
    EXPECT_EQ(m.GetParam(0), 28001.0);
}

TEST(EventMan, QueuedMessagesWaitInOrderAndAreRemovedOneAtATime) {
    CEventMan events;
    events.Post(ZANKMSG_SHOW_POINTER);
    events.Post(ZANKMSG_HIDE_POINTER);
    events.Post(ZANKMSG_SHOW_POINTER);
    EXPECT_EQ(events.GetWaitingCount(ZANKMSG_SHOW_POINTER), 2u);

    CMessage first, again;
    // The last argument decides whether the message is removed; false only peeks.
    ASSERT_TRUE(events.GetMessage(ZANKMSG_SHOW_POINTER, &first, false));
    ASSERT_TRUE(events.GetMessage(ZANKMSG_SHOW_POINTER, &again, false));
    EXPECT_TRUE(first == again);  // a peek leaves it first in line

    ASSERT_TRUE(events.GetMessage(ZANKMSG_SHOW_POINTER, &again, true));
    // Removal must hand over the same message the peeks showed, which the serial proves, since
    // both SHOW_POINTER messages were posted alike.
    EXPECT_EQ(again.GetSerial(), first.GetSerial());
    EXPECT_EQ(events.GetWaitingCount(ZANKMSG_SHOW_POINTER), 1u);
    CMessage second;
    ASSERT_TRUE(events.GetMessage(ZANKMSG_SHOW_POINTER, &second, true));
    EXPECT_NE(second.GetSerial(), first.GetSerial());
    EXPECT_FALSE(events.GetMessage(ZANKMSG_SHOW_POINTER, &second, true));
    // Posted between the two SHOW_POINTER messages, this one is still waiting: taking messages of
    // one id leaves other ids alone.
    EXPECT_TRUE(events.GetMessage(ZANKMSG_HIDE_POINTER, nullptr, true));
}

TEST(EventMan, PostedMessageIsACopyWithItsSerialAndParameters) {
    CEventMan events;
    CMessage theme(ZANKMSG_EDITOR_THEME_CHANGED, 2.0);
    events.PostMessage(theme);
    CMessage out;
    ASSERT_TRUE(events.GetMessage(ZANKMSG_EDITOR_THEME_CHANGED, &out, true));
    EXPECT_EQ(out.GetParam(0), 2.0);
    EXPECT_TRUE(out == theme);
    EXPECT_EQ(theme.GetParam(0), 2.0);  // the caller keeps its own
}

// The id 7 and parameter 1.5 are markers that a failed fetch must leave in place, for the queue
// and the latch alike.
TEST(EventMan, EmptyTakesLeaveTheOutMessageAlone) {
    CEventMan events;
    CMessage out(7, 1.5);
    EXPECT_FALSE(events.GetMessage(ZANKMSG_QUIT, &out, true));
    EXPECT_FALSE(events.TakeLatched(ZANKMSG_KEY_DOWN, &out));
    EXPECT_EQ(out.GetType(), 7);
    EXPECT_EQ(out.GetParam(0), 1.5);
}

TEST(EventMan, ManyWaitingMessagesOfOneIdAreNeverLost) {
    CEventMan events;
    for (int i = 0; i < 300; ++i) events.Post(ZANKMSG_HIDE_POINTER);
    EXPECT_EQ(events.GetWaitingCount(ZANKMSG_HIDE_POINTER), 300u);
    // Counts by draining until a fetch fails, so it checks the messages themselves and not just
    // the reported count of 300.
    int taken = 0;
    while (events.GetMessage(ZANKMSG_HIDE_POINTER, nullptr, true)) ++taken;
    EXPECT_EQ(taken, 300);
}

// Ids too large and below zero are tried on both the queue and the latch. Posting them does
// nothing, fetching them fails, and their waiting count is 0.
TEST(EventMan, IdsOutsideTheTablesAreIgnored) {
    CEventMan events;
    events.Post(200);
    events.Post(-1);
    events.SetLatched(CMessage(250, 1.0));
    events.SetLatched2(1, 2, -3);
    EXPECT_FALSE(events.GetMessage(200, nullptr, true));
    EXPECT_FALSE(events.TakeLatched(250, nullptr));
    EXPECT_EQ(events.GetWaitingCount(-1), 0u);
}

TEST(EventMan, StartNeedsTheApplicationAndStopEmptiesEverything) {
    CEventMan events;
    // A result of 1 means the start failed; StopManager below reports success with 0.
    EXPECT_EQ(events.StartManager(), 1);  // no application object here
    EXPECT_FALSE(events.IsStarted());
    // Posting and latching are done on a manager that never started, so StopManager has something
    // to empty in both stores.
    events.Post(ZANKMSG_QUIT);
    events.SetKeyPressed(13);
    EXPECT_EQ(events.StopManager(), 0);
    EXPECT_FALSE(events.GetMessage(ZANKMSG_QUIT, nullptr, false));
    EXPECT_FALSE(events.TakeLatched(ZANKMSG_KEY_DOWN, nullptr));
}

TEST(Message, WordsAreTheParametersBytesLowWordFirst) {
    double params[4] = {1.25, -3.0, 1e10, 0.5};
    uint32_t words[8];
    // Copying the bytes gives the eight 32-bit words of the four doubles without reading doubles
    // through an integer pointer, which the language does not allow.
    std::memcpy(words, params, sizeof(words));
    CMessage m(54, words);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.GetParam(i), params[i]);
    // Four parameters take the indexes 0 to 3; reading past them gives 0.
    EXPECT_EQ(m.GetParam(4), 0.0);

    CMessage a, b;
    // Holds because a is constructed before b with no other message made in between, so a message
    // added between them would break this check.
    EXPECT_EQ(b.GetSerial(), a.GetSerial() + 1);
    CMessage copy(a);
    EXPECT_TRUE(copy == a);
}

}  // namespace
