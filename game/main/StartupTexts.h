// The character set of the locale: "locale/settings.txt" names it with its first key, "charset".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Tk3D {

class CStructuredDataText;

// The Windows character-set number of a locale name ("ansi", "russian", ...; case ignored).
std::optional<uint32_t> charsetOfName(const std::string& name);

// The character set named by a locale settings file whose first key is "charset", if any.
std::optional<uint32_t> readLocaleCharset(CStructuredDataText& reader);

} // namespace Tk3D
