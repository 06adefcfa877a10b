/*
 * Turns a package template into a concrete file name. splitPath separates the folder from the
 * name, matchesPattern tests folder entries against the name part, and nextPackageFileName chooses
 * the number from the entries that passed. Nothing here reads the disk or keeps state: the caller
 * lists the folder and filters it first. That order matters, because nextPackageFileName takes the
 * prefix and digits of a found name by position alone.
 */
#include "tools/tpker/PackageNames.h"

#include <algorithm>

#include "engine/core/NameCompare.h"
#include "engine/text/Format.h"
#include "tools/tpker/CommandLine.h"

namespace TPKer {

CPathParts splitPath(std::string_view path)
{
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string_view::npos)
        return {{}, std::string(path)};
    const std::string_view folder = separator == 0 ? std::string_view() : path.substr(0, separator + 1);
    return {std::string(folder), std::string(path.substr(separator + 1))};
}

bool matchesPattern(std::string_view name, std::string_view pattern)
{
    // Greedy match with one backtracking point: the last '*' seen.
    std::size_t n = 0, p = 0, starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Tk3D::foldCase(pattern[p]) == Tk3D::foldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching restarts behind
            // it. With "abcb" and "*b", the first b matches but leaves "cb" over, so the star
            // grows to "abc" and the final b matches.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty run, so "a*" accepts "a"; any other leftover pattern
    // character means the name was too short.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string nextPackageFileName(std::string_view templateFileName, const std::vector<std::string>& found)
{
    const std::size_t dot = templateFileName.rfind('.');
    const std::size_t extensionAt = dot == std::string_view::npos ? templateFileName.size() : dot;
    const std::string_view extension = templateFileName.substr(extensionAt);
    if (extensionAt < 4 || templateFileName.substr(extensionAt - 4, 4) != "????" ||
        templateFileName.substr(0, extensionAt - 4).find_first_of("?*") != std::string_view::npos ||
        extension.find_first_of("?*") != std::string_view::npos)
        throw CPackageNameError(Text::kInvalidTemplate);
    const std::size_t numberAt = extensionAt - 4;

    std::string prefix(templateFileName.substr(0, numberAt));
    int number = 0;
    if (!found.empty()) {
        const std::string& greatest = *std::max_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
            const int order = Tk3D::compareIgnoringCase(std::string_view(a), std::string_view(b));
            return order != 0 ? order < 0 : a < b;
        });
        if (greatest.size() >= numberAt + 4) {
            // The prefix is taken from the found name, so the new package repeats the letter case
            // already on disk.
            prefix = greatest.substr(0, numberAt);
            for (std::size_t i = numberAt; i < numberAt + 4 && greatest[i] >= '0' && greatest[i] <= '9'; ++i)
                number = number * 10 + (greatest[i] - '0');
        }
        auto taken = [&](int n) {
            const std::string name = Tk3D::formatString("%s%04d", prefix.c_str(), n) + std::string(extension);
            return std::any_of(found.begin(), found.end(),
                               [&](const std::string& f) { return Tk3D::equalsIgnoringCase(f, name); });
        };
        // The greatest name need not carry the greatest number. With "data0001.tpk" and
        // "data000a.tpk" the latter sorts last and gives 0; 1 is taken, so the result is 2.
        do
            ++number;
        while (number <= kMaxPackageNumber && taken(number));
    }
    if (number > kMaxPackageNumber)
        throw CPackageNameError(
            Tk3D::formatString("No package number is left for the template \"%.*s\": the next one would pass %d",
                               static_cast<int>(templateFileName.size()), templateFileName.data(), kMaxPackageNumber));
    return Tk3D::formatString("%s%04d", prefix.c_str(), number) + std::string(extension);
}

} // namespace TPKer
