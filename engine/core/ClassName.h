// The name of a class from run-time type information, in its source form: qualified by its
// namespaces, without the word "class" ("Tk3D::JGroup", "Tk3D::JValue<float>"). Error messages,
// reports and the error log name classes through it.
#pragma once

#include <string>
#include <typeinfo>

namespace Tk3D {

std::string className(const std::type_info& type);

// The class of the object itself (its most derived class when the class is polymorphic).
template <class T>
std::string classNameOf(const T& object)
{
    return className(typeid(object));
}

} // namespace Tk3D
