/*
 * Checks Observable<T>: observe calls the observer at once with the current value and then on
 * every set, and returns a Subscription whose destruction or reset ends it. Subscriptions may
 * outlive the value, and an observer may drop another during a notification.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Observable.h"

TEST(Observable, ObserverRunsAtOnceAndOnEveryAssignmentEvenUnchanged) {
    Observable<int> value(3);
    std::vector<int> seen;
    auto subscription = value.observe([&](const int& v) { seen.push_back(v); });
    value.set(3);
    value.set(4);
    value.set(4);
    // The initial 3 at observe, then 3, 4 and 4 from the sets, unchanged ones included.
    EXPECT_EQ(seen, (std::vector<int>{3, 3, 4, 4}));
    EXPECT_EQ(value.get(), 4);
}

TEST(Observable, SubscriptionEndsOnDestructionAndMayOutliveTheValue) {
    auto value = std::make_unique<Observable<int>>();
    int calls = 0;
    {
        auto subscription = value->observe([&](const int&) { ++calls; });
        value->set(1);
    }
    value->set(2);
    // One call at observe, with the default value, and one for set(1); set(2) comes after the
    // subscription ended.
    EXPECT_EQ(calls, 2);

    // Its immediate call is the third.
    auto survivor = value->observe([&](const int&) { ++calls; });
    value.reset();
    survivor.reset();  // must not touch the destroyed value
    EXPECT_EQ(calls, 3);
}

TEST(Observable, AnObserverMayUnsubscribeOthersWhileNotified) {
    Observable<int> value;
    int secondCalls = 0;
    Observable<int>::Subscription second;
    auto first = value.observe([&](const int& v) {
        if (v == 1) second.reset();
    });
    second = value.observe([&](const int&) { ++secondCalls; });
    value.set(1);  // the second observer was copied before notification began
    value.set(2);
    // One call at observe and one for set(1); set(2) comes after it was dropped.
    EXPECT_EQ(secondCalls, 2);
}
