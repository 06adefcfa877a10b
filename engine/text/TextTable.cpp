#include "engine/text/TextTable.h"

#include <stdexcept>

#include "engine/text/StructuredDataText.h"

namespace Tk3D {

JTextTable::Entries::const_iterator JTextTable::find(const Entries& texts, std::string_view key)
{
    return texts.find(key);
}

std::string JTextTable::get(std::string_view key) const
{
    const auto it = find(key);
    if (it == entries.end())
        throw std::runtime_error("Key \"" + std::string(key) + "\" is not found");
    return it->second;
}

void loadTextTable(JTextTable& table, CStructuredDataText& r)
{
    while (r.state() != CStructuredDataText::kNone) {
        // getToken refuses a section here ("Opening section while data is expected").
        const std::string key = r.getToken();
        if (r.state() == CStructuredDataText::kSection) {
            r.beginSection(); // refuses sections nested too deeply
            // try_emplace keeps the first spelling of a section name, as of a key.
            loadTextTable(table.sections.try_emplace(key).first->second, r);
            r.endSection();
            continue;
        }
        if (r.state() != CStructuredDataText::kElement)
            throw CStructuredDataText::exception(r, "Text is expected after a key");
        auto [it, inserted] = table.entries.try_emplace(key);
        it->second = r.getToken();
    }
}

JTextTable& globalTextTable()
{
    static JTextTable table;
    return table;
}

std::string getText(std::string_view key)
{
    const JTextTable& table = globalTextTable();
    const auto it = table.find(key);
    return it == table.entries.end() ? std::string(key) : it->second;
}

} // namespace Tk3D
