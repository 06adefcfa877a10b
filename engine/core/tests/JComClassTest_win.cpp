/*
 * Checks that a COM-capable object shows two faces, the engine's JClass and a COM interface, over
 * a single reference count. References taken through either face add up, and the last release,
 * from whichever side, runs invalidate once and destroys the object.
 */
#include "engine/core/JComClass_win.h"

#include <gtest/gtest.h>

using namespace Tk3D;

namespace {

struct Counted : JComClass {
    explicit Counted(int& invalidations, bool& destroyed) : invalidations(invalidations), destroyed(destroyed) {}
    ~Counted() override { destroyed = true; }
    void invalidate() override { ++invalidations; }
    // References to the test's own variables, which must outlive the object because its destructor
    // writes to one of them.
    int& invalidations;
    bool& destroyed;
};

struct Scriptable : JDispatchClass {};

} // namespace

TEST(JComClass, InterfacePointerSitsTwoWordsIn)
{
    int n = 0;
    bool destroyed = false;
    JPtr<Counted> obj(new Counted(n, destroyed));
    IUnknown* face = obj->comInterface();
    // Measured from the JClass part: 8 bytes in a 32-bit build, 16 in a 64-bit one.
    EXPECT_EQ(reinterpret_cast<char*>(face) - reinterpret_cast<char*>(static_cast<JClass*>(obj.get())),
              static_cast<std::ptrdiff_t>(2 * sizeof(void*)));
}

TEST(JComClass, OneCountForBothFaces)
{
    int invalidations = 0;
    bool destroyed = false;
    auto* obj = new Counted(invalidations, destroyed);
    IUnknown* face = obj->comInterface();
    EXPECT_EQ(face->AddRef(), 1u);
    {
        JPtr<Counted> p(obj);
        // One reference from AddRef and one from the JPtr; the end of the scope gives back only
        // the second.
        EXPECT_EQ(obj->refCount(), 2u);
    }
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(face->Release(), 0u);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(invalidations, 1);
}

TEST(JComClass, QueryInterfaceAnswers)
{
    int n = 0;
    bool destroyed = false;
    JPtr<Counted> obj(new Counted(n, destroyed));
    IUnknown* face = obj->comInterface();

    void* out = nullptr;
    EXPECT_EQ(face->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, face);
    EXPECT_EQ(obj->refCount(), 2u);
    // A successful query for IUnknown adds a reference, which the caller has to give back.
    face->Release();

    void* sentinel = reinterpret_cast<void*>(0x1234);
    out = sentinel;
    // This identifier only asks whether the object is an engine object: the answer is S_OK with no
    // pointer and no added reference, so nothing may be released afterwards.
    EXPECT_EQ(face->QueryInterface(IID_ITk3DEngineObject, &out), S_OK);
    EXPECT_EQ(out, sentinel); // the probe writes nothing
    EXPECT_EQ(obj->refCount(), 1u);

    EXPECT_EQ(face->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(obj->refCount(), 1u);
}

TEST(JDispatchClass, AnswersIDispatchOnTheSameCount)
{
    JPtr<Scriptable> obj(new Scriptable);
    IDispatch* disp = nullptr;
    ASSERT_EQ(obj->comInterface()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), S_OK);
    EXPECT_EQ(disp, obj->comInterface());
    EXPECT_EQ(obj->refCount(), 2u);
    disp->Release();
}
