// Class names from run-time type information: the source form, qualified by namespaces.
#include "engine/core/ClassName.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/JClass.h"

namespace Tk3D::Probe {
// The tests use this only as a type for typeid; no object of it is made. Its template argument
// must show up in the name.
template <class T>
struct CHolder {
    T value;
};
class JBase : public JClass {};
class JDerived : public JBase {};
} // namespace Tk3D::Probe

using namespace Tk3D;

TEST(ClassName, NamespaceQualifiedWithoutTheWordClass)
{
    EXPECT_EQ(className(typeid(JClass)), "Tk3D::JClass");
    EXPECT_EQ(className(typeid(Probe::CHolder<float>)), "Tk3D::Probe::CHolder<float>");
    EXPECT_EQ(className(typeid(std::runtime_error)), "std::runtime_error");
    EXPECT_EQ(className(typeid(int)), "int");
}

TEST(ClassName, OfAnObjectIsItsMostDerivedClass)
{
    // The reference is declared as JBase, but the name must come from the object's run-time type,
    // which works because JClass is polymorphic.
    Probe::JDerived derived;
    const Probe::JBase& base = derived;
    EXPECT_EQ(classNameOf(base), "Tk3D::Probe::JDerived");
}
