// Helpers of the tests that save scenes with the engine's scene writer: animated values built from
// keys, the record dump of a file's bytes, and the message of a failed call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/PathInterpolator.h"
#include "engine/animation/tests/TestKit.h"
#include "engine/scenefile/SceneRecordReader.h"
#include "engine/scenefile/tests/SceneDump.h"
#include "tests/support/ErrorText.h"

namespace Tk3D::SceneFile::Testing {

using Tk3D::Testing::errorOf;
using Tk3D::Testing::pathOf;

// A path interpolator over `path`, driven by `input` (its own constant input without one).
template <class T>
JPtr<JPathInterpolator<T>> interpolatorOf(JPath<T>* path, JAbstractValue<float>* input = nullptr)
{
    JPtr<JPathInterpolator<T>> value = makeJ<JPathInterpolator<T>>();
    value->setPath(path);
    if (input)
        value->setInputValue(input);
    return value;
}

// A path interpolator over a new path of these keys.
template <class T>
JPtr<JPathInterpolator<T>> pathValue(std::vector<typename JPath<T>::KNOT> keys)
{
    return interpolatorOf(pathOf<T>(std::move(keys)).get());
}

// The record dump of a whole scene file.
inline std::string dumpOf(const std::vector<uint8_t>& bytes)
{
    return dumpRecords(readSceneRecords(bytes.data(), bytes.size()));
}

} // namespace Tk3D::SceneFile::Testing
