// Handler lists: newest first, and raises that survive every change their handlers make.
#include "engine/ui/HandlerList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tk3D::UI {
namespace {

struct CLoggingReceiver {
    std::string name;
    std::vector<std::string>* log = nullptr;
    std::function<void()> then;
    void first(int arg) { record("first", arg); }
    void second(int arg) { record("second", arg); }
    void record(const char* member, int arg)
    {
        log->push_back(name + "." + member + "(" + std::to_string(arg) + ")");
        if (auto act = then) // a copy: the action may replace itself
            act();
    }
};

TEST(HandlerList, NewestRunsFirstAndUnhookMatchesReceiverAndMember)
{
    std::vector<std::string> log;
    CLoggingReceiver a{"a", &log, nullptr}, b{"b", &log, nullptr};
    CHandlerList<int> list;
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.hook(&a, &CLoggingReceiver::first));
    list.hook(&b, &CLoggingReceiver::first);
    list.hook(&a, &CLoggingReceiver::second);
    list.raise(7);
    EXPECT_EQ(log, (std::vector<std::string>{"a.second(7)", "b.first(7)", "a.first(7)"}));

    log.clear();
    EXPECT_FALSE(list.unhook(&b, &CLoggingReceiver::second)); // that pair was never hooked
    EXPECT_TRUE(list.unhook(&a, &CLoggingReceiver::first));
    list.raise(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a.second(1)", "b.first(1)"}));

    log.clear();
    EXPECT_TRUE(list.unhookReceiver(&b));
    EXPECT_FALSE(list.unhookReceiver(&b));
    list.raise(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a.second(2)"}));
    list.clear();
    EXPECT_TRUE(list.empty());
}

// The handlers change the list while it is raised; ASan sees any read of a freed node.
TEST(HandlerList, RaiseSurvivesChangesMadeByItsHandlers)
{
    std::vector<std::string> log;
    CLoggingReceiver a{"a", &log, nullptr}, b{"b", &log, nullptr}, c{"c", &log, nullptr};
    auto list = std::make_unique<CHandlerList<int>>();
    auto reset = [&] {
        log.clear();
        list = std::make_unique<CHandlerList<int>>();
        a.then = b.then = c.then = nullptr;
        list->hook(&c, &CLoggingReceiver::first);
        list->hook(&b, &CLoggingReceiver::first);
        list->hook(&a, &CLoggingReceiver::first); // a, b, c
    };

    reset(); // a handler that unhooks itself: the others still run
    b.then = [&] { list->unhook(&b, &CLoggingReceiver::first); };
    list->raise(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a.first(1)", "b.first(1)", "c.first(1)"}));
    log.clear();
    list->raise(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a.first(2)", "c.first(2)"}));

    reset(); // unhooking itself and the next one: the next one is not called
    a.then = [&] {
        list->unhook(&a, &CLoggingReceiver::first);
        list->unhook(&b, &CLoggingReceiver::first);
    };
    list->raise(3);
    EXPECT_EQ(log, (std::vector<std::string>{"a.first(3)", "c.first(3)"}));

    reset(); // hooking during a raise: the new handler waits for the next raise
    a.then = [&] {
        a.then = nullptr;
        list->hook(&b, &CLoggingReceiver::second);
    };
    list->raise(4);
    EXPECT_EQ(log, (std::vector<std::string>{"a.first(4)", "b.first(4)", "c.first(4)"}));
    log.clear();
    list->raise(5);
    EXPECT_EQ(log, (std::vector<std::string>{"b.second(5)", "a.first(5)", "b.first(5)", "c.first(5)"}));

    reset(); // the list's owner goes away inside a handler: nothing more is called
    b.then = [&] { list.reset(); };
    CHandlerList<int>* raw = list.get();
    raw->raise(6);
    EXPECT_EQ(log, (std::vector<std::string>{"a.first(6)", "b.first(6)"}));
    EXPECT_EQ(list, nullptr);
}

} // namespace
} // namespace Tk3D::UI
