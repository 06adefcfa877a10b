// Reading a text in a test: runs a reading operation on a reader over the text and gives the
// error message of the reader or of the reading operation, or "" when the text was read.
#pragma once

#include <exception>
#include <string>

#include "engine/text/StructuredDataText.h"

namespace Tk3D::Testing {

template <class Read>
std::string readTextError(const std::string& text, Read read)
{
    try {
        CStructuredDataText reader;
        reader.open(text.data(), text.size());
        read(reader);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace Tk3D::Testing
