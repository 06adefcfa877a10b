/*
 * Finds the constant registers an assembly shader names and the number of registers a parameter
 * occupies, so the two can be matched. The scan collects the numbers per register set without
 * duplicates, and the range test then checks a parameter's registers against them.
 */
#include "platform/d3dx_effect/EffectData.h"

#include <algorithm>
#include <cctype>

namespace Tk3D::Fx {

// One register inside the range is enough. Testing r - first instead of r < first + count avoids
// overflow: with first 4 and count 3, register 6 gives 2 and matches, 7 gives 3 and doesn't.
bool RegisterUse::uses(char set, uint32_t first, uint32_t count) const
{
    const std::vector<uint32_t>* list = set == 'c' ? &c : set == 'i' ? &i : set == 'b' ? &b : set == 's' ? &s : nullptr;
    if (!list)
        return false;
    return std::any_of(list->begin(), list->end(), [&](uint32_t r) { return r >= first && r - first < count; });
}

RegisterUse scanAssemblyRegisters(const std::string& text)
{
    RegisterUse use;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        char ch = text[i];
        if (ch == ';' || (ch == '/' && i + 1 < n && text[i + 1] == '/')) { // comment to the end of the line
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
            ++i;
        const size_t len = i - start;
        // preceded by '.' means a swizzle or a version suffix, not a register
        if (start > 0 && text[start - 1] == '.')
            continue;
        char set = text[start];
        // Five characters leave at most four digits, so number can't overflow below.
        if (len < 2 || len > 5 || (set != 'c' && set != 'i' && set != 'b' && set != 's'))
            continue;
        bool digits = true;
        uint32_t number = 0;
        for (size_t k = start + 1; k < i; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(text[k]))) {
                digits = false;
                break;
            }
            number = number * 10 + uint32_t(text[k] - '0');
        }
        if (!digits)
            continue;
        std::vector<uint32_t>& list = set == 'c' ? use.c : set == 'i' ? use.i : set == 'b' ? use.b : use.s;
        if (std::find(list.begin(), list.end(), number) == list.end())
            list.push_back(number);
    }
    return use;
}

uint32_t registerCount(const Parameter& p)
{
    // A column-major 4x3 matrix takes 3 registers, one per column; an array of two takes 6.
    uint32_t perElement = p.cls == ParamClass::MatrixColumns ? p.columns : p.cls == ParamClass::MatrixRows ? p.rows : 1;
    return perElement * p.elementCount();
}

} // namespace Tk3D::Fx
