/*
 * Checks the queue and the timer table directly, without windows or a real clock: messages are
 * built by hand and ticks are passed in as plain numbers. The queue tests cover filtering, the
 * capacity limit, merging of mouse moves and dropping a window's messages. The timer tests cover
 * due order, rearming, resetting, killing and the ids given to timers without a window.
 */
#include "platform/ws/queue.h"

#include <gtest/gtest.h>

namespace kr::ws {
namespace {

Message M(WindowId w, MessageId id, WParam wp = 0) {
  Message m;
  m.window = w;
  m.message = id;
  m.wparam = wp;
  return m;
}

TEST(MessageQueueTest, FiltersTakeTheFirstAdmittedMessageInOrder) {
  MessageQueue q(10);
  ASSERT_TRUE(q.Push(M(1, msg::kKeyDown, 'A')));
  ASSERT_TRUE(q.Push(M(2, msg::kMouseMove)));
  ASSERT_TRUE(q.Push(M(1, msg::kChar, 'a')));
  ASSERT_TRUE(q.Push(M(2, msg::kKeyUp, 'A')));
  struct Case {
    Filter f;
    MessageId want;
    WParam wp;
  };
  // Each case peeks at the same four messages, so the cases don't depend on each other. The last
  // one must pass over the key-down of window 1 to reach the key-up of window 2.
  const Case cases[] = {
      {{0, 0, 0}, msg::kKeyDown, 'A'},
      {{2, 0, 0}, msg::kMouseMove, 0},
      {{0, msg::kMouseFirst, msg::kMouseLast}, msg::kMouseMove, 0},
      {{0, msg::kChar, msg::kChar}, msg::kChar, 'a'},
      {{2, msg::kKeyFirst, msg::kKeyLast}, msg::kKeyUp, 'A'},
  };
  for (const Case& c : cases) {
    auto got = q.Take(c.f, false);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->message, c.want);
    EXPECT_EQ(got->wparam, c.wp);
  }
  EXPECT_FALSE(q.Take({3, 0, 0}, false).has_value());
  EXPECT_FALSE(q.Take({0, msg::kTimer, msg::kTimer}, false).has_value());
  EXPECT_EQ(q.size(), 4u);  // nothing removed yet
  auto taken = q.Take({0, msg::kChar, msg::kChar}, true);
  ASSERT_TRUE(taken);
  EXPECT_EQ(q.size(), 3u);
  EXPECT_FALSE(q.Take({0, msg::kChar, msg::kChar}, false).has_value());
}

TEST(MessageQueueTest, PostingFailsWhenFullAndWorksAgainAfterATake) {
  MessageQueue q(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(q.Push(M(1, msg::kChar, 'a' + i)));
  // With a, b and c queued the z is refused and lost; taking a makes room for d, hence "bcd"
  // below.
  EXPECT_FALSE(q.Push(M(1, msg::kChar, 'z')));
  EXPECT_TRUE(q.full());
  ASSERT_TRUE(q.Take({}, true));
  EXPECT_TRUE(q.Push(M(1, msg::kChar, 'd')));
  std::string order;
  while (auto m = q.Take({}, true)) order += static_cast<char>(m->wparam);
  EXPECT_EQ(order, "bcd");
}

TEST(MessageQueueTest, MouseMovesCoalesceOnlyWithTheSameWindowAndMessage) {
  MessageQueue q(10);
  Message a = M(1, msg::kMouseMove);
  a.lparam = MakeLParam(1, 1);
  ASSERT_TRUE(q.Push(a));
  Message b = a;
  b.lparam = MakeLParam(5, 6);
  EXPECT_TRUE(q.CoalesceMove(b));
  EXPECT_FALSE(q.CoalesceMove(M(2, msg::kMouseMove)));
  EXPECT_FALSE(q.CoalesceMove(M(1, msg::kLButtonDown)));
  // A refused merge doesn't append the message either; the caller would have to push it.
  EXPECT_EQ(q.size(), 1u);
  EXPECT_EQ(q.Take({}, true)->lparam, MakeLParam(5, 6));
}

TEST(MessageQueueTest, DroppingAWindowKeepsTheOthersInOrder) {
  MessageQueue q(10);
  ASSERT_TRUE(q.Push(M(1, msg::kChar, 'a')));
  ASSERT_TRUE(q.Push(M(2, msg::kChar, 'b')));
  ASSERT_TRUE(q.Push(M(1, msg::kChar, 'c')));
  ASSERT_TRUE(q.Push(M(3, msg::kChar, 'd')));
  q.DropWindow(1);
  EXPECT_EQ(q.Take({}, true)->wparam, WParam{'b'});
  EXPECT_EQ(q.Take({}, true)->wparam, WParam{'d'});
  EXPECT_FALSE(q.Take({}, true));
}

TEST(TimerTableTest, DueTimersComeEarliestFirstAndRearmFromTheTakeTime) {
  TimerTable t;
  t.Set(1, 10, 100, 0, {});
  t.Set(2, 20, 50, 0, {});
  EXPECT_EQ(t.NextDue({}), 50);
  // One tick before the earliest timer is due.
  EXPECT_FALSE(t.TakeDue({}, 49, true));
  // Both timers are due by 120, and window 2 wins because its due tick of 50 is before 100.
  auto first = t.TakeDue({}, 120, true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->window, 2);
  EXPECT_EQ(first->wparam, 20u);
  EXPECT_EQ(first->message, msg::kTimer);
  // Window 2 is rearmed for 170; window 1 (due 100) comes next.
  auto second = t.TakeDue({}, 120, true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->window, 1);
  // The two takes moved the timers to 170 and 220, so nothing is left at 120.
  EXPECT_FALSE(t.TakeDue({}, 120, true));
  EXPECT_EQ(t.NextDue({}), 170);
  // Late by several intervals still gives one message.
  ASSERT_TRUE(t.TakeDue({2, 0, 0}, 1000, true));
  // The take before rearmed the timer for 1050, skipping the intervals missed since 170.
  EXPECT_FALSE(t.TakeDue({2, 0, 0}, 1000, true));
}

TEST(TimerTableTest, FiltersPeekingResettingAndKilling) {
  TimerTable t;
  t.Set(1, 7, 10, 0, {});
  // The timer is long due at 100, so only the filter's number range can hold it back here, and
  // only its window in the next check.
  EXPECT_FALSE(t.TakeDue({0, msg::kKeyFirst, msg::kKeyLast}, 100, true));
  EXPECT_FALSE(t.TakeDue({2, 0, 0}, 100, true));
  EXPECT_FALSE(t.NextDue({0, msg::kMouseFirst, msg::kMouseLast}));
  ASSERT_TRUE(t.TakeDue({1, msg::kTimer, msg::kTimer}, 100, false));
  ASSERT_TRUE(t.TakeDue({}, 100, false));  // peeking left it due
  t.Set(1, 7, 500, 100, {});               // same window and id: reset
  EXPECT_EQ(t.size(), 1u);
  // The reset counts from its own tick: 100 + 500 replaces the old due tick of 10.
  EXPECT_EQ(t.NextDue({}), 600);
  EXPECT_TRUE(t.Kill(1, 7));
  EXPECT_FALSE(t.Kill(1, 7));
  EXPECT_FALSE(t.NextDue({}));
}

TEST(TimerTableTest, TimersWithoutAWindowGetFreshIds) {
  TimerTable t;
  auto a = t.Set(0, 0, 10, 0, [](WindowId, std::uintptr_t, std::int64_t) {});
  // The same window and id as the call before, yet a second timer is made, because window 0 gets a
  // new id each time.
  auto b = t.Set(0, 0, 10, 0, {});
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(t.ProcOf(0, a), nullptr);
  EXPECT_EQ(t.ProcOf(0, b), nullptr);
  // Both timers are due at 10, and the tie goes to the one set first, which has the procedure.
  EXPECT_EQ(t.TakeDue({}, 10, true)->lparam, 1);  // the one with a procedure says so
}

}  // namespace
}  // namespace kr::ws
