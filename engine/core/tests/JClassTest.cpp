/*
 * Checks the reference count kept inside JClass objects and the JPtr that drives it. The count
 * starts at 0, each JPtr that holds the object adds one, and the release that returns it to 0
 * calls invalidate and then destroys the object. A probe class logs both calls, so the tests can
 * check their order and number.
 */
#include "engine/core/JClass.h"
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tk3D;

namespace {

// Records the order of the clean-up hook and the destructor.
struct Probe : JClass {
    explicit Probe(std::vector<const char*>& log) : log(log) {}
    ~Probe() override { log.push_back("destroyed"); }
    // The hook runs before destruction begins, so this override is reached; called from the base
    // destructor it would not be.
    void invalidate() override { log.push_back("invalidate"); }
    // Held by reference, so the test can still read the log after the probe is gone.
    std::vector<const char*>& log;
};

struct Derived : Probe {
    using Probe::Probe;
};

} // namespace

TEST(JClass, StartsUnownedAndFirstPointerOwnsIt)
{
    std::vector<const char*> log;
    auto* p = new Probe(log);
    EXPECT_EQ(p->refCount(), 0u);
    {
        JPtr<Probe> a(p);
        EXPECT_EQ(p->refCount(), 1u);
        JPtr<Probe> b = a;
        EXPECT_EQ(p->refCount(), 2u);
    }
    EXPECT_EQ(log, (std::vector<const char*>{"invalidate", "destroyed"}));
}

TEST(JClass, FinalReleaseRunsHookOnceThenDestroys)
{
    std::vector<const char*> log;
    auto* p = new Probe(log);
    p->addRef();
    EXPECT_EQ(p->release(), 0u);
    EXPECT_EQ(log, (std::vector<const char*>{"invalidate", "destroyed"}));
}

TEST(JPtr, SelfAssignmentKeepsObjectAndCount)
{
    std::vector<const char*> log;
    JPtr<Probe> a(new Probe(log));
    JPtr<Probe>& alias = a;
    a = alias;
    // The same object again, as a raw pointer: releasing the old one first would take the count
    // from 1 to 0 and destroy it.
    a = a.get();
    EXPECT_EQ(a->refCount(), 1u);
    EXPECT_TRUE(log.empty());
}

TEST(JPtr, AssignmentAddsNewBeforeReleasingOld)
{
    // An object that owns the only reference to its replacement must survive the swap.
    struct Holder : JClass {
        JPtr<JClass> next;
    };
    JPtr<Holder> head(new Holder);
    JPtr<Holder> tail(new Holder);
    head->next = tail;
    tail.reset();
    JPtr<JClass> keep = head->next; // count 2
    // The old head dies here and drops its reference to the tail, leaving the two held by keep and
    // the new head.
    head = static_pointer_cast<Holder>(head->next);
    EXPECT_EQ(keep->refCount(), 2u);
}

TEST(JPtr, MoveTransfersWithoutCounting)
{
    std::vector<const char*> log;
    JPtr<Probe> a(new Probe(log));
    JPtr<Probe> b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b->refCount(), 1u);
    JPtr<Probe> c;
    c = std::move(b);
    EXPECT_EQ(c->refCount(), 1u);
    c.reset();
    // One hook entry and one destructor entry: the moved-from pointers released nothing.
    EXPECT_EQ(log.size(), 2u);
}

TEST(JPtr, ConvertsToBaseAndCastsBack)
{
    std::vector<const char*> log;
    JPtr<Derived> d(new Derived(log));
    JPtr<Probe> base = d;
    EXPECT_EQ(d->refCount(), 2u);
    EXPECT_EQ(dynamic_pointer_cast<Derived>(base).get(), d.get());
}

TEST(JClass, AlignedClassesLandOn16Bytes)
{
    struct Aligned : JClass {
        TK3D_ALIGNED_NEW
        CMatrix m;
    };
    for (int i = 0; i < 16; ++i) {
        JPtr<Aligned> p(new Aligned);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&p->m) % 16, 0u);
    }
}
