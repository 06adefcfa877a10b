// The game's data files as the tests read them: a file of data/Media (TK_TEST_DATA_DIR) whole,
// and the locale's text table.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"

namespace Tk3D::Testing {

inline std::string readMediaFile(const std::string& name)
{
    std::ifstream in(std::string(TK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open " + name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline JTextTable localeStrings()
{
    const std::string text = readMediaFile("locale/strings.txt");
    CStructuredDataText reader;
    reader.open(text.data(), text.size());
    JTextTable table;
    loadTextTable(table, reader);
    return table;
}

} // namespace Tk3D::Testing
