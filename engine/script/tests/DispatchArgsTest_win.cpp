// The common rules of script members: call kinds and counts, argument conversion through OLE
// Automation, object arguments and results.
#include <comdef.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/script/tests/DispatchTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// Two related classes and a stranger: a Cat passes where an Animal is wanted, while a Stone is an
// engine object of the wrong class.
struct Animal : JDispatchClass {};
struct Cat : Animal {};
struct Stone : JDispatchClass {};

// A COM object from outside the engine: it does not answer the engine's probe.
struct Foreign : IUnknown {
    // Starts at 1 for the test's own reference. Release only counts and never deletes, because the
    // object lives on the stack.
    ULONG count = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
};

// A call with these arguments (call order) and flags.
struct Call {
    // The call record points into this object's own members, so a Call must stay where it was
    // built: a copy would still point at the first one's arguments.
    Call(WORD flags, std::vector<Var> arguments, VARIANT* result = nullptr) : args(std::move(arguments))
    {
        // Automation passes arguments last first, so they are reversed here. The copies are
        // bitwise and take no references; args stays the owner and must outlive them.
        reversed.assign(args.rbegin(), args.rend());
        params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        call.flags = flags;
        call.params = &params;
        call.result = result;
        call.argErr = &argErr;
    }
    std::vector<Var> args;
    std::vector<VARIANTARG> reversed;
    DISPPARAMS params;
    DispatchCall call;
    // A value no argument position in these tests can have, so an untouched field can be told from
    // a reported position 0.
    UINT argErr = 999;
};

} // namespace

TEST(DispatchRules, Methods)
{
    Var result;
    // A method flag may come together with the property-get flag, as when a script uses the
    // result, but a property flag alone is refused. Asking for a result the method does not give
    // is reported as an unknown member, not as a bad count.
    const struct {
        WORD flags;
        UINT argCount;
        bool passResult;
        bool returnsValue;
        HRESULT expected;
    } cases[] = {
        {DISPATCH_METHOD, 1, false, false, S_OK},
        {DISPATCH_METHOD | DISPATCH_PROPERTYGET, 1, true, true, S_OK},
        {DISPATCH_PROPERTYGET, 1, true, true, DISP_E_MEMBERNOTFOUND},
        {DISPATCH_PROPERTYPUT, 1, false, false, DISP_E_MEMBERNOTFOUND},
        {DISPATCH_METHOD, 1, true, false, DISP_E_MEMBERNOTFOUND}, // no result to give
        {DISPATCH_METHOD, 0, false, false, DISP_E_BADPARAMCOUNT},
        {DISPATCH_METHOD, 2, false, true, DISP_E_BADPARAMCOUNT},
    };
    for (const auto& c : cases) {
        std::vector<Var> args(c.argCount, Var(1.0f));
        Call call(c.flags, args, c.passResult ? &result : nullptr);
        EXPECT_EQ(checkMethod(call.call, {1}, c.returnsValue), c.expected) << c.flags << " " << c.argCount;
    }
    Call none(DISPATCH_METHOD, {});
    EXPECT_EQ(checkMethod(none.call, {0, 5}, false), S_OK);
    Call five(DISPATCH_METHOD, std::vector<Var>(5, Var(0)));
    EXPECT_EQ(checkMethod(five.call, {0, 5}, false), S_OK);
    Call three(DISPATCH_METHOD, std::vector<Var>(3, Var(0)));
    // The list holds the exact counts allowed, not a range: 0 and 5 pass, but 3 between them does
    // not.
    EXPECT_EQ(checkMethod(three.call, {0, 5}, false), DISP_E_BADPARAMCOUNT);
}

// With both property flags and one argument the call must count as a put. Were get tested first,
// the same call would fail for having an argument.
TEST(DispatchRules, PropertiesTestPutFirst)
{
    const struct {
        WORD flags;
        UINT argCount;
        HRESULT expected;
        PropertyAccess access;
    } cases[] = {
        {DISPATCH_PROPERTYPUT, 1, S_OK, PropertyAccess::Put},
        {DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYGET, 1, S_OK, PropertyAccess::Put},
        {DISPATCH_PROPERTYGET, 0, S_OK, PropertyAccess::Get},
        {DISPATCH_PROPERTYGET | DISPATCH_METHOD, 0, S_OK, PropertyAccess::Get},
        {DISPATCH_PROPERTYPUT, 2, DISP_E_BADPARAMCOUNT, PropertyAccess::Put},
        {DISPATCH_PROPERTYPUT, 0, DISP_E_BADPARAMCOUNT, PropertyAccess::Put},
        {DISPATCH_PROPERTYGET, 1, DISP_E_BADPARAMCOUNT, PropertyAccess::Get},
        {DISPATCH_METHOD, 0, DISP_E_MEMBERNOTFOUND, PropertyAccess::Get},
    };
    for (const auto& c : cases) {
        Call call(c.flags, std::vector<Var>(c.argCount, Var(2)));
        PropertyAccess access = PropertyAccess::Get;
        EXPECT_EQ(checkProperty(call.call, access), c.expected) << c.flags << " " << c.argCount;
        // The access is set even when the count is wrong, since the kind of call is known by then.
        // For an unknown kind it has no meaning and is not compared.
        if (c.expected != DISP_E_MEMBERNOTFOUND) {
            EXPECT_EQ(access, c.access);
        }
    }
}

TEST(DispatchArguments, ConvertThroughAutomation)
{
    // The helpers take positions in call order, so index 0 is 2.5 and index 5 is -1, although the
    // array behind them is reversed.
    Call call(DISPATCH_METHOD, {Var(2.5f), Var(7), Var(L"3.25"), Var(L"a text"), Var(0), Var(-1)});
    EXPECT_EQ(argFloat(call.call, 0), 2.5f);
    EXPECT_EQ(argFloat(call.call, 1), 7.0f);
    EXPECT_EQ(argUI4(call.call, 1), 7u);
    EXPECT_EQ(argUInt(call.call, 1), 7u);
    EXPECT_EQ(argInt(call.call, 0), 2); // rounded as Automation rounds (banker's: 2.5 -> 2)
    EXPECT_EQ(argString(call.call, 3), "a text");
    EXPECT_EQ(argString(call.call, 1), "7");
    EXPECT_TRUE(argBool(call.call, 1));
    EXPECT_FALSE(argBool(call.call, 4));
    EXPECT_TRUE(argBool(call.call, 5));
    EXPECT_EQ(argInt(call.call, 5), -1);
}

TEST(DispatchArguments, FailedConversionsRaiseTheirResult)
{
    JPtr<Animal> animal(new Animal);
    Call call(DISPATCH_METHOD, {Var(L"not a number"), Var(L"1e40"), Var(animal->comInterface())});
    // Turns a raised COM error into its code, with S_OK meaning that nothing was raised.
    // Exceptions of other types pass through and fail the test.
    const auto raisedBy = [](auto&& convert) -> HRESULT {
        try {
            convert();
        } catch (const _com_error& e) {
            return e.Error();
        }
        return S_OK;
    };
    EXPECT_EQ(raisedBy([&] { argFloat(call.call, 0); }), DISP_E_TYPEMISMATCH);
    // The text is a proper number but lies beyond the largest float, about 3.4e38, so it gives an
    // overflow and not a type mismatch.
    EXPECT_EQ(raisedBy([&] { argFloat(call.call, 1); }), DISP_E_OVERFLOW);
    EXPECT_EQ(raisedBy([&] { argUI4(call.call, 0); }), DISP_E_TYPEMISMATCH);
    // Only failure is required here; the exact code for an object without a number is left open.
    EXPECT_TRUE(FAILED(raisedBy([&] { argFloat(call.call, 2); })));
    EXPECT_EQ(animal->refCount(), 2u); // the argument's own reference only
}

TEST(DispatchArguments, ArgumentsPassedByReference)
{
    JPtr<Cat> cat(new Cat);
    Var number(2.5f), object(static_cast<IUnknown*>(cat->comInterface()));
    Var byRefNumber, byRefObject;
    // A caller may pass a variable as a reference to another VARIANT. The helpers must look
    // through it, both for conversion and for deciding whether the argument is an object.
    byRefNumber.vt = VT_BYREF | VT_VARIANT;
    byRefNumber.pvarVal = &number;
    byRefObject.vt = VT_BYREF | VT_VARIANT;
    byRefObject.pvarVal = &object;
    Call call(DISPATCH_METHOD, {});
    std::vector<VARIANTARG> raw{byRefObject, byRefNumber}; // rgvarg order: the number is first
    DISPPARAMS params{raw.data(), nullptr, 2, 0};
    call.call.params = &params;
    EXPECT_EQ(argFloat(call.call, 0), 2.5f);
    EXPECT_FALSE(isObjectArg(call.call.arg(0)));
    EXPECT_TRUE(isObjectArg(call.call.arg(1)));
    EXPECT_EQ(castDispatchArg<Cat>(call.call.arg(1)).get(), cat.get());
    byRefNumber.vt = VT_EMPTY; // the references are not owned
    byRefObject.vt = VT_EMPTY;
}

TEST(DispatchArguments, EmptyStringsNarrowToEmpty)
{
    Var empty;
    empty.vt = VT_BSTR;
    // A null BSTR is a valid empty string in Automation, so it must be read as one and not
    // dereferenced.
    empty.bstrVal = nullptr;
    Call call(DISPATCH_METHOD, {empty, Var(L"")});
    EXPECT_EQ(argString(call.call, 0), "");
    EXPECT_EQ(argString(call.call, 1), "");
}

TEST(DispatchArguments, ObjectsPassOnlyAsEngineObjectsOfTheWantedClass)
{
    JPtr<Cat> cat(new Cat);
    JPtr<Stone> stone(new Stone);
    Foreign foreign;
    Var asDispatch;
    asDispatch.vt = VT_DISPATCH;
    asDispatch.pdispVal = cat->comInterface();
    // The pointer above was stored directly, without counting. This adds the reference that the
    // variant gives back when it is destroyed.
    cat->addRef();
    Call call(DISPATCH_METHOD, {Var(cat->comInterface()), asDispatch, Var(stone->comInterface()), Var(&foreign),
                                Var(3.0f), Var(static_cast<IUnknown*>(nullptr)), Var()});

    EXPECT_EQ(castDispatchArg<Animal>(call.call.arg(0)).get(), cat.get());
    EXPECT_EQ(castDispatchArg<Cat>(call.call.arg(1)).get(), cat.get());
    EXPECT_EQ(castDispatchArg<Animal>(call.call.arg(2)).get(), nullptr);
    EXPECT_EQ(castDispatchArg<Animal>(call.call.arg(3)).get(), nullptr);
    EXPECT_EQ(castDispatchArg<Animal>(call.call.arg(4)).get(), nullptr);
    EXPECT_EQ(castDispatchArg<Animal>(call.call.arg(5)).get(), nullptr);
    EXPECT_EQ(castDispatchArg<Animal>(call.call.arg(6)).get(), nullptr);
    EXPECT_EQ(castDispatchArg<Cat>(static_cast<IUnknown*>(cat->comInterface())).get(), cat.get());

    // Unlike a bare cast, this also reports which argument was wrong. Index 2 of seven arguments
    // sits at 7 - 1 - 2 = 4 in the reversed array.
    EXPECT_EQ(argObject<Cat>(call.call, 2).get(), nullptr);
    EXPECT_EQ(call.argErr, 4u); // rgvarg position of the third of seven arguments

    EXPECT_EQ(cat->refCount(), 4u); // ours, asDispatch and the two arguments: casts keep nothing
    // One for the test and one for the argument: the failed cast must leave no reference behind.
    EXPECT_EQ(foreign.count, 2u);
}

TEST(DispatchResults, WrittenOnlyWhenAsked)
{
    // The caller passed no place for a result, so these calls must return without writing through
    // the null pointer.
    Call none(DISPATCH_METHOD, {});
    resultFloat(none.call, 1.0f);
    resultString(none.call, "x");
    resultObject(none.call, nullptr);

    Var r;
    Call call(DISPATCH_METHOD, {}, &r);
    resultFloat(call.call, 1.5f);
    EXPECT_EQ(r.vt, VT_R4);
    EXPECT_EQ(r.fltVal, 1.5f);
    resultBool(call.call, true);
    EXPECT_EQ(r.vt, VT_BOOL);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);
    resultUInt(call.call, 5);
    EXPECT_EQ(r.vt, VT_UINT);
    resultInt(call.call, -3);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, -3);
    resultString(call.call, "text");
    EXPECT_EQ(r.vt, VT_BSTR);
    EXPECT_STREQ(r.bstrVal, L"text");
    // Frees the string allocated for the result and leaves the variant empty, so nothing is freed
    // twice.
    VariantClear(&r);
}

TEST(DispatchResults, ObjectsAreHandedOutCounted)
{
    JPtr<Cat> cat(new Cat);
    Var r;
    variantFromObject(cat.get(), &r);
    EXPECT_EQ(r.vt, VT_UNKNOWN);
    EXPECT_EQ(r.punkVal, static_cast<IUnknown*>(cat->comInterface()));
    // The variant holds a reference of its own, so the object stays alive for the receiver even if
    // the engine lets go of it; clearing the variant gives that reference back.
    EXPECT_EQ(cat->refCount(), 2u);
    VariantClear(&r);
    EXPECT_EQ(cat->refCount(), 1u);

    // No object is still a result of object type with a null pointer, not an empty variant, so a
    // receiver has to test the pointer as well as the type.
    variantFromObject(nullptr, &r);
    EXPECT_EQ(r.vt, VT_UNKNOWN);
    EXPECT_EQ(r.punkVal, nullptr);
}
