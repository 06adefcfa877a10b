/*
 * Checks when values are recomputed, which links they keep to their inputs, and how interface
 * references are counted. In the graph tests constants feed JSumValue objects: the first read
 * links a sum to its inputs, setting an input marks the sum not valid, and the next read
 * recomputes it, which the evaluations counter shows. Tests about links therefore read the sum
 * first. Exit behaviour is tested in a child process, and the interface tests use a fake object
 * with a visible count.
 */
#include "engine/scene/Value.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/scene/Bounds.h"
#include "engine/scene/ComValue.h"
#include "engine/scene/tests/TestValues.h"

using namespace Tk3D;
using Tk3D::Testing::JSumValue;

namespace {

JPtr<JValue<float>> constant(float v)
{
    return makeJ<JValue<float>>(v);
}

} // namespace

TEST(Value, ConstantIsValidFromConstruction)
{
    JPtr<JValue<float>> v = constant(2.0f);
    EXPECT_TRUE(v->isValid());
    // Valid and changed are separate flags: the constant can be read although it has not been
    // validated yet.
    EXPECT_TRUE(v->isChanged());
    v->setValue(3.0f);
    EXPECT_TRUE(v->isValid());
    EXPECT_EQ(v->getValue(), 3.0f);
}

TEST(Value, DerivedValueLinksOnFirstReadOnly)
{
    JPtr<JValue<float>> a = constant(1), b = constant(2);
    JPtr<JSumValue> sum = makeJ<JSumValue>(a.get(), b.get());
    EXPECT_FALSE(Tk3D::Testing::holdsDependant(a.get(), sum.get()));
    a->setValue(5); // not linked yet: nothing to tell
    EXPECT_EQ(sum->evaluations, 0);
    // Computes 5 + 2 from the inputs as they are now, so the change made before linking is not
    // lost.
    EXPECT_EQ(sum->getValue(), 7.0f);
    EXPECT_TRUE(Tk3D::Testing::holdsDependant(a.get(), sum.get()));
    EXPECT_EQ(sum->getValue(), 7.0f);
    // The second read used the stored result.
    EXPECT_EQ(sum->evaluations, 1);
}

TEST(Value, SettingAnEqualValueStillInvalidatesDependants)
{
    JPtr<JValue<float>> a = constant(1), b = constant(2);
    JPtr<JSumValue> sum = makeJ<JSumValue>(a.get(), b.get());
    sum->getValue();
    a->setValue(1);
    // The setter does not compare: writing 1 over 1 still costs the sum a second evaluation with
    // the same result, 3.
    EXPECT_FALSE(sum->isValid());
    EXPECT_EQ(sum->getValue(), 3.0f);
    EXPECT_EQ(sum->evaluations, 2);
}

TEST(Value, DiamondIsRecomputedOncePerRead)
{
    JPtr<JValue<float>> root = constant(1);
    JPtr<JSumValue> left = makeJ<JSumValue>(root.get(), root.get());
    JPtr<JSumValue> right = makeJ<JSumValue>(root.get(), root.get());
    JPtr<JSumValue> top = makeJ<JSumValue>(left.get(), right.get());
    // Both sides are 1 + 1 = 2, so the top is 4. With the root at 2 they become 4 each and the top
    // 8.
    EXPECT_EQ(top->getValue(), 4.0f);
    root->setValue(2);
    EXPECT_FALSE(left->isValid());
    EXPECT_FALSE(right->isValid());
    EXPECT_FALSE(top->isValid());
    EXPECT_EQ(top->getValue(), 8.0f);
    // Two reads, two evaluations: the root's change arrives over two paths but causes no extra
    // work.
    EXPECT_EQ(left->evaluations, 2);
    EXPECT_EQ(top->evaluations, 2);
}

TEST(Value, MutuallyDependentValuesTerminate)
{
    JPtr<JValue<float>> one = constant(1);
    JPtr<JSumValue> a = makeJ<JSumValue>(one.get(), nullptr);
    JPtr<JSumValue> b = makeJ<JSumValue>(a.get(), nullptr);
    // Closes the loop: a is one + b, and b is a plus a missing input.
    a->setBValue(b.get());
    // While a is being evaluated, b finds it valid and takes its stored 0, so b is 0 and a becomes
    // 1 + 0 = 1.
    EXPECT_EQ(a->getValue(), 1.0f); // b is read while a is already marked valid
    one->setValue(2);               // the invalidation wave stops where it started
    EXPECT_FALSE(a->isValid());
    EXPECT_FALSE(b->isValid());
    // The invalidation dropped the links. This read makes them again, so the setValue(3) further
    // down runs through the loop once more.
    a->getValue();
    // A value that depends on itself, directly.
    JPtr<JSumValue> self = makeJ<JSumValue>(one.get(), nullptr);
    self->setBValue(self.get());
    self->getValue();
    one->setValue(3);
    EXPECT_FALSE(self->isValid());
    self->setBValue(nullptr); // break the reference cycle
    // b may keep holding a; with a no longer holding b, both can be released.
    a->setBValue(nullptr);
}

TEST(Value, RebindingLeavesTheOldInputsDependantSet)
{
    JPtr<JValue<float>> oldInput = constant(1), newInput = constant(10), b = constant(0);
    JPtr<JSumValue> sum = makeJ<JSumValue>(oldInput.get(), b.get());
    sum->getValue();
    sum->setAValue(newInput.get());
    EXPECT_FALSE(Tk3D::Testing::holdsDependant(oldInput.get(), sum.get()));
    EXPECT_EQ(sum->getValue(), 10.0f);
    // The old input can change without disturbing the sum, which stays valid at 10 + 0.
    oldInput->setValue(5);
    EXPECT_TRUE(sum->isValid());
}

TEST(Value, CopyOnWriteKeepsTheSharedObjectUntouched)
{
    JPtr<JValue<float>> shared = constant(1), b = constant(0);
    JPtr<JSumValue> sum = makeJ<JSumValue>(shared.get(), b.get());
    ASSERT_TRUE(sum->aShared());
    // The input is shared with the test, so the sum gets a private value holding 4 and the shared
    // one stays at 1.
    sum->setA(4);
    EXPECT_EQ(shared->getValue(), 1.0f);
    EXPECT_FALSE(sum->aShared());
    JAbstractValue<float>* privateValue = sum->a();
    EXPECT_NE(privateValue, shared.get());
    sum->setA(6); // in place now
    EXPECT_EQ(sum->a(), privateValue);
    EXPECT_EQ(sum->getValue(), 6.0f);
}

TEST(Value, MissingInputReadsAsTheDefault)
{
    JPtr<JSumValue> sum = makeJ<JSumValue>(nullptr, nullptr);
    EXPECT_EQ(sum->getValue(), 0.0f);
}

TEST(Value, ReleasingALinkedValueUnlinksItFirst)
{
    JPtr<JValue<float>> a = constant(1), b = constant(2);
    JPtr<JSumValue> sum = makeJ<JSumValue>(a.get(), b.get());
    sum->getValue();
    // Kept as a key for the lookups below; it must not be dereferenced after the reset.
    CDependentObject* raw = sum.get();
    sum.reset();
    EXPECT_EQ(a->dependants().count(raw), 0u);
    EXPECT_EQ(b->dependants().count(raw), 0u);
    a->setValue(3); // would touch freed memory under the sanitizers if still linked
}

TEST(Value, CloneSharesOrDuplicatesInputsThroughOneMap)
{
    JPtr<JValue<float>> shared = constant(2);
    JPtr<JSumValue> sum = makeJ<JSumValue>(shared.get(), shared.get());
    JPtr<JSumValue> copy = static_pointer_cast<JSumValue>(sum->clone());
    EXPECT_EQ(copy->a(), shared.get());
    EXPECT_EQ(copy->b(), shared.get());
    // The copy has not been evaluated, so it has no result of its own yet.
    EXPECT_FALSE(copy->isValid());

    shared->setDuplicateOnClone(true);
    JPtr<JSumValue> copy2 = static_pointer_cast<JSumValue>(sum->clone());
    EXPECT_NE(copy2->a(), shared.get());
    EXPECT_EQ(copy2->a(), copy2->b()); // memoised: one copy for both properties
    // Both properties read the one copied input: 2 + 2.
    EXPECT_EQ(copy2->getValue(), 4.0f);
    // The copied input does not inherit the flag, so a further clone of copy2 would share it.
    EXPECT_FALSE(copy2->a()->duplicateOnClone());
}

TEST(Value, ClonedConstantIsValidWithTheValue)
{
    JPtr<JValue<CMatrix>> m = makeJ<JValue<CMatrix>>(CMatrix::translation(1, 2, 3));
    JPtr<JValue<CMatrix>> copy = static_pointer_cast<JValue<CMatrix>>(m->clone());
    EXPECT_TRUE(copy->isValid());
    EXPECT_EQ(copy->getValue(), CMatrix::translation(1, 2, 3));
    // The object made by clone has to start on a 16-byte boundary too.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.get()) % 16, 0u);
}

TEST(Value, BoxValueStartsAsTheUnitCube)
{
    JPtr<JValue<CBoundingBoxf>> box = makeJ<JValue<CBoundingBoxf>>();
    // The default here is a real box from -1 to 1, unlike a default CBoundingBoxf, which starts
    // empty.
    EXPECT_EQ(box->getValue(), CBoundingBoxf({-1, -1, -1}, {1, 1, 1}));
}

namespace {

// Runs in the death test's child process: exit processing has begun, so a value neither unlinks
// from its inputs nor notifies its dependants.
int exitingValueKeepsItsLinks()
{
    JPtr<JValue<float>> a = constant(1), b = constant(2);
    JPtr<JSumValue> sum = makeJ<JSumValue>(a.get(), b.get());
    // The read links the sum to a and b; without it there would be no link to keep.
    sum->getValue();
    // Starts out valid, so a notification would show as a cleared flag.
    CDependentObject watcher(true);
    CDependentObject::addDependant(sum->dependency(), &watcher);
    beginExit();
    sum->invalidate();
    // Returns 0 if the link to a survived and the watcher was not told, otherwise 1. The caller
    // passes this on as the exit code.
    return Tk3D::Testing::holdsDependant(a.get(), sum.get()) && watcher.isValid() ? 0 : 1;
}

} // namespace

TEST(ValueDeathTest, ExitingValuesDoNotWalkDependants)
{
    // beginExit affects the whole process, so it runs in the child. _Exit ends that child at once,
    // without exit handlers or static destructors that could disturb the result.
    EXPECT_EXIT(std::_Exit(exitingValueKeepsItsLinks()), ::testing::ExitedWithCode(0), "");
}

namespace {

// A COM-style interface with a visible reference count.
struct FakeInterface {
    unsigned long AddRef() { return ++count; }
    unsigned long Release() { return --count; }
    // Starts at 1 for the test's own reference. Release just counts down and frees nothing, so the
    // object can live on the stack.
    unsigned long count = 1;
};

class JFakeComValue : public JAbstractComValue<FakeInterface> {
public:
    JFakeComValue() = default;
    JFakeComValue(const JFakeComValue& s, CloneMap* m) : JAbstractComValue<FakeInterface>(s, m) {}
    TK3D_SCENE_CLONE(JFakeComValue)
    void evaluate() override
    {
        ++evaluations;
        JAbstractComValue<FakeInterface>::evaluate();
    }
    int evaluations = 0;
};

} // namespace

TEST(ComValue, SetValueCountsAndInvalidatesButStaysNotValid)
{
    FakeInterface first, second;
    JPtr<JFakeComValue> value = makeJ<JFakeComValue>();
    JPtr<JSumValue> watcher; // any dependant will do
    CDependentObject dependant(true);
    value->getValue();
    CDependentObject::addDependant(value->dependency(), &dependant);
    value->setValue(&first);
    // The test's reference plus the value's makes 2.
    EXPECT_EQ(first.count, 2u);
    EXPECT_FALSE(value->isValid());
    EXPECT_FALSE(dependant.isValid());
    EXPECT_EQ(value->getInterface(), &first);
    // Set again by hand, so that the next notification can be seen.
    dependant.setValid(true);
    value->setValue(&first); // same interface: no count change, dependants still told
    EXPECT_EQ(first.count, 2u);
    value->getValue();
    value->setValue(&second);
    // Replacing the interface gives back the reference to first and takes one on second.
    EXPECT_EQ(first.count, 1u);
    EXPECT_EQ(second.count, 2u);
    value->setValue(nullptr);
    EXPECT_EQ(second.count, 1u);
    // The dependant is a local declared after value and is destroyed before it, so the link is
    // removed while both exist.
    CDependentObject::removeDependant(value->dependency(), &dependant);
}

TEST(ComValue, ConstantHoldsItsInterfaceAndCloneSharesIt)
{
    // Declared outside the block, so it outlives both holders.
    FakeInterface object;
    {
        JPtr<JComValue<FakeInterface>> value = makeJ<JComValue<FakeInterface>>(&object);
        EXPECT_TRUE(value->isValid());
        EXPECT_EQ(object.count, 2u);
        JPtr<JSceneGraphObject> copy = value->clone();
        // The clone holds the same interface with a reference of its own: test, value and copy
        // make 3.
        EXPECT_EQ(object.count, 3u);
        value->invalidate();
        // A constant has nothing to recompute from, so invalidating it leaves it valid.
        EXPECT_TRUE(value->isValid());
    }
    // Both holders released their reference at the end of the block.
    EXPECT_EQ(object.count, 1u);
}
