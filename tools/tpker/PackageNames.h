// Names of numbered packages: a template such as out\data????.tpk stands for out\data0000.tpk to
// out\data9999.tpk; a new package takes the number after the greatest one present.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace TPKer {

class CPackageNameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kMaxPackageNumber = 9999;

// A path split after its last "\" or "/" (the folder part keeps that separator; it is empty when
// there is none or when the separator is the first character).
struct CPathParts {
    std::string folder;
    std::string fileName;
};
CPathParts splitPath(std::string_view path);

// Whether a file name matches a pattern: '?' stands for exactly one character, '*' for any run of
// them; letters compare without regard to case.
bool matchesPattern(std::string_view name, std::string_view pattern);

// The file name of the next package of a template's file-name part (<prefix>????<extension>, the
// prefix without wildcards), given the names of the folder's entries that match it: number 0 when
// there are none; otherwise the prefix and number of the greatest name (without regard to case;
// the number is the leading digits of its four characters, none counting as 0), plus one, and again
// plus one while a found name has it. Raises CPackageNameError for any other template, and when
// the number would pass 9999 (a five-digit name would never match the template again).
std::string nextPackageFileName(std::string_view templateFileName, const std::vector<std::string>& found);

} // namespace TPKer
