// The dispatch mechanism: building tables, resolving names, invoking by id, and what reaches the
// caller when a member fails.
#include <comdef.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/script/tests/DispatchTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// Drives script objects through IDispatch to pin down how a table numbers its members, resolves
// names, routes ids and turns C++ exceptions into results. Probe supplies its table by overriding
// dispatchTable(); its members either count their calls or throw, so a test can tell whether a
// call got through. The Bound types override nothing and get their tables at run time from
// bindToClass. The tests hold their objects in a JPtr, and the reference count read at the end of
// some of them shows that Invoke kept nothing.
struct Probe : JDispatchClass {
    int calls = 0;
    WORD lastFlags = 0;

protected:
    const CDispatchTable* dispatchTable() const override;
};

struct DerivedProbe : Probe {}; // binds no table: answers Probe's
// Neither overrides dispatchTable() nor is bound to a table, so all names are unknown to it and id
// 0 finds no member.
struct Bare : JDispatchClass {};
struct BoundBase : JDispatchClass {};
struct BoundMiddle : BoundBase {};
struct BoundLeaf : BoundMiddle {};

// Leaves a trace on the object, so a refused call is told from one that arrived. It ignores its
// arguments, so any number or type of them succeeds.
HRESULT count(Probe& self, const DispatchCall& call)
{
    ++self.calls;
    self.lastFlags = call.flags;
    return S_OK;
}
HRESULT throwCom(Probe&, const DispatchCall&)
{
    throw _com_error(DISP_E_OVERFLOW);
}
HRESULT throwStd(Probe&, const DispatchCall&)
{
    throw std::runtime_error("the member broke");
}
HRESULT throwOther(Probe&, const DispatchCall&)
{
    throw 42;
}

// An entry with -1 takes the next free id and an explicit id is kept. The explicit 0 of "value"
// does not pull the count back: "second" gets 2, not 1. The explicit 7 moves it forward, so
// "afterSeventh" gets 8. The row with an empty name uses up no id, and the row with a null name
// ends the table.
const DispatchEntry kProbeEntries[] = {
    {-1, L"first", member<&count>},           // 1
    {-1, L"", member<&count>},                // skipped
    {DISPID_VALUE, L"value", member<&count>}, // 0
    {-1, L"second", member<&count>},          // 2
    {7, L"seventh", member<&count>},          // 7
    {-1, L"afterSeventh", member<&count>},    // 8
    {-1, L"throwCom", member<&throwCom>},     // 9
    {-1, L"throwStd", member<&throwStd>},     // 10
    {-1, L"throwOther", member<&throwOther>}, // 11
    {-1, nullptr, nullptr},
};

const CDispatchTable* Probe::dispatchTable() const
{
    // Built on the first call and then shared by all Probe and DerivedProbe objects. It must be
    // static because the caller receives its address.
    static const CDispatchTable table(kProbeEntries);
    return &table;
}

// Null members give a name an id but nothing to run. "middle" stands second so that its id 2
// differs from the id 1 of "base", which shows whose table answered.
const DispatchEntry kBaseEntries[] = {{-1, L"base", nullptr}, {-1, nullptr, nullptr}};
const DispatchEntry kMiddleEntries[] = {{-1, L"other", nullptr}, {-1, L"middle", nullptr}, {-1, nullptr, nullptr}};

} // namespace

TEST(DispatchTable, IdsFollowTableOrderAroundExplicitOnes)
{
    JPtr<Probe> probe(new Probe);
    IDispatch* d = probe->comInterface();
    const struct {
        const wchar_t* name;
        DISPID id;
    } cases[] = {{L"first", 1},         {L"value", 0},
                 {L"second", 2},        {L"seventh", 7},
                 {L"afterSeventh", 8},  {L"throwCom", 9},
                 {L"FIRST", 1},         {L"AfterSEVENTH", 8},
                 {L"", DISPID_UNKNOWN}, {L"firs", DISPID_UNKNOWN}};
    // Names match without regard to case but only as a whole: "firs" does not find "first", and
    // the empty name does not find the skipped row.
    for (const auto& c : cases)
        EXPECT_EQ(idOf(d, c.name), c.id) << static_cast<const void*>(c.name);
}

TEST(DispatchTable, PartlyUnknownNamesStillResolveTheKnownOnes)
{
    JPtr<Probe> probe(new Probe);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Second"), const_cast<LPOLESTR>(L"nosuch"),
                        const_cast<LPOLESTR>(L"seventh")};
    // Starts at 0 so that DISPID_UNKNOWN, which is -1, can only come from the call.
    DISPID ids[3] = {};
    EXPECT_EQ(probe->comInterface()->GetIDsOfNames(IID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(ids[2], 7);
}

TEST(DispatchTable, NoNamesAndNullBuffers)
{
    JPtr<Probe> probe(new Probe);
    IDispatch* d = probe->comInterface();
    // With a count of zero the null buffers are never needed. With a count of one, a missing name
    // array or id array is an invalid argument, while a null name inside a good array is just an
    // unknown name.
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr), S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"first")};
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, nullptr), E_INVALIDARG);
    DISPID id = 0;
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id), E_INVALIDARG);
    LPOLESTR nullName[] = {nullptr};
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, nullName, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(DispatchTable, InvokeReachesTheMemberOfItsId)
{
    JPtr<Probe> probe(new Probe);
    IDispatch* d = probe->comInterface();
    EXPECT_EQ(invokeId(d, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}), S_OK);
    EXPECT_EQ(invokeId(d, 8, DISPATCH_METHOD, {1.0f, L"x"}), S_OK);
    EXPECT_EQ(probe->calls, 2);
    EXPECT_EQ(probe->lastFlags, DISPATCH_METHOD);
    EXPECT_EQ(probe->refCount(), 1u);
}

TEST(DispatchTable, EmptyAndOutOfRangeIdsAreNotMembers)
{
    JPtr<Probe> probe(new Probe);
    JPtr<Bare> bare(new Bare);
    // 3 and 6 are the edges of the gap between "second" (2) and "seventh" (7), 12 is one past the
    // last id, and the final two are the extremes of a signed 32-bit id, which must not wrap into
    // the table.
    for (DISPID id : std::initializer_list<DISPID>{3, 6, 12, 1000, -1, -4, -5, static_cast<DISPID>(0x7fffffff),
                                                   static_cast<DISPID>(0x80000000)})
        EXPECT_EQ(invokeId(probe->comInterface(), id, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND) << id;
    EXPECT_EQ(invokeId(bare->comInterface(), 0, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(probe->calls, 0);
}

TEST(DispatchTable, ArgumentsWithoutAnArrayAreRefused)
{
    JPtr<Probe> probe(new Probe);
    // Claims two arguments but gives no array to read them from.
    DISPPARAMS broken{nullptr, nullptr, 2, 0};
    EXPECT_EQ(probe->comInterface()->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &broken, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(probe->comInterface()->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              S_OK); // no DISPPARAMS: no arguments
    // Only the second call arrived; the broken one was refused before the member ran.
    EXPECT_EQ(probe->calls, 1);
}

TEST(DispatchTable, NamesAreNotInheritedButTablesAre)
{
    JPtr<DerivedProbe> derived(new DerivedProbe);
    EXPECT_EQ(idOf(derived->comInterface(), L"seventh"), 7);
    JPtr<Bare> bare(new Bare);
    EXPECT_EQ(idOf(bare->comInterface(), L"first"), DISPID_UNKNOWN);
}

TEST(DispatchTable, TablesBoundToAClassAnswerForItsNearestBoundBase)
{
    // Static because the bindings receive their addresses and nothing here removes them again.
    static const CDispatchTable base(kBaseEntries), middle(kMiddleEntries);
    JPtr<BoundLeaf> leaf(new BoundLeaf); // asked before any binding: no names
    EXPECT_EQ(idOf(leaf->comInterface(), L"base"), DISPID_UNKNOWN);
    CDispatchTable::bindToClass<BoundBase>(&base);
    CDispatchTable::bindToClass<BoundMiddle>(&middle);
    JPtr<BoundBase> b(new BoundBase);
    EXPECT_EQ(idOf(b->comInterface(), L"BASE"), 1);
    EXPECT_EQ(idOf(b->comInterface(), L"middle"), DISPID_UNKNOWN);
    // The same leaf that knew no names before now answers, so an earlier failed lookup is not
    // remembered. Its own class is unbound, and the search stops at BoundMiddle without going on
    // to BoundBase.
    EXPECT_EQ(idOf(leaf->comInterface(), L"middle"), 2);
    EXPECT_EQ(idOf(leaf->comInterface(), L"base"), DISPID_UNKNOWN);                           // names are not inherited
    EXPECT_EQ(invokeId(leaf->comInterface(), 2, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND); // null member
    JPtr<Bare> bare(new Bare);
    EXPECT_EQ(idOf(bare->comInterface(), L"base"), DISPID_UNKNOWN);
}

TEST(DispatchTable, NoTypeInformationIsOffered)
{
    JPtr<Probe> probe(new Probe);
    UINT count = 7;
    EXPECT_EQ(probe->comInterface()->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // A non-null start value shows that the failing call clears the output pointer.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(probe->comInterface()->GetTypeInfo(0, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
}

// No C++ exception crosses Invoke: the caller gets DISP_E_EXCEPTION with the error in the exception
// information, or the error itself when it passed none.
TEST(DispatchTable, ExceptionsBecomeErrorResults)
{
    JPtr<Probe> probe(new Probe);
    IDispatch* d = probe->comInterface();
    const struct {
        const wchar_t* member;
        HRESULT code;
        const wchar_t* description;
    } cases[] = {
        {L"throwCom", DISP_E_OVERFLOW, nullptr},
        {L"throwStd", E_FAIL, L"the member broke"},
        {L"throwOther", E_UNEXPECTED, nullptr},
    };
    for (const auto& c : cases) {
        EXCEPINFO info{};
        EXPECT_EQ(invokeName(d, c.member, DISPATCH_METHOD, {}, nullptr, &info), DISP_E_EXCEPTION);
        EXPECT_EQ(info.scode, c.code);
        ASSERT_NE(info.bstrSource, nullptr);
        EXPECT_STREQ(info.bstrSource, L"Tk3D");
        if (c.description) {
            EXPECT_STREQ(info.bstrDescription, c.description);
        }
        // The caller owns the strings in the exception information. SysFreeString accepts null, so
        // a missing description needs no check.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);

        EXPECT_EQ(invokeName(d, c.member, DISPATCH_METHOD, {}), c.code);
    }
    EXPECT_EQ(probe->refCount(), 1u);
}
