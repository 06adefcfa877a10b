// The localised text table: key/text pairs read from a brace-structured text file, with named
// sub-tables for its sections. Keys compare without regard to case (A to Z folded); a key keeps
// the spelling it was first inserted with. The same key/text map serves every other table of
// localised texts (the user interface's own).
//
// Contracts:
// - loadTextTable reads pairs "key text" and sections "name { ... }" until the end of the current
//   section or of the text. A repeated key replaces the text; a repeated section adds to the same
//   sub-table. A section where a key belongs fails with "Opening section while data is expected";
//   a key at the end of its section or of the text (a key without text) fails with
//   "Text is expected after a key"; sections nested more than 64 deep fail with "Sections are
//   nested too deeply". Errors are the reader's exception (file, line and column).
// - find searches one key/text map only; sections are never searched.
// - The global table is empty until the game loads it; getText never throws.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/core/NameCompare.h"

namespace Tk3D {

class CStructuredDataText;

class JTextTable {
public:
    // The key/text map of a table (and of every other set of localised texts).
    using Entries = std::map<std::string, std::string, CNameLess>;

    std::map<std::string, JTextTable, CNameLess> sections;
    Entries entries;

    // The entry of `key` in `texts`, or texts.end().
    static Entries::const_iterator find(const Entries& texts, std::string_view key);
    Entries::const_iterator find(std::string_view key) const { return find(entries, key); }

    // The text of `key`; std::runtime_error "Key \"<key>\" is not found" when there is none.
    std::string get(std::string_view key) const;
};

void loadTextTable(JTextTable& table, CStructuredDataText& reader);

// The process's table of localised texts.
JTextTable& globalTextTable();

// The text of `key` in the global table, or `key` itself when it has none.
std::string getText(std::string_view key);

} // namespace Tk3D
