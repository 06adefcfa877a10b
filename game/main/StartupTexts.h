// The start-up texts of the locale files: the character set of "locale/settings.txt" and the
// top-level texts of "locale/strings.txt" that the window and the loading screen show.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Tk3D {

class CStructuredDataText;

// The Windows character-set number of a locale name ("ansi", "russian", ...; case ignored).
std::optional<uint32_t> charsetOfName(const std::string& name);

// The character set named by a locale settings file whose first key is "charset", if any.
std::optional<uint32_t> readLocaleCharset(CStructuredDataText& reader);

// The key/text pairs at the top level of a strings file; sections are skipped.
std::map<std::string, std::string> readTopLevelTexts(CStructuredDataText& reader);

// The text of `key` (case ignored), or the key itself when there is none.
std::string textOf(const std::map<std::string, std::string>& texts, const std::string& key);

} // namespace Tk3D
