/*
 * Decides which folder entries and package items are stored, and in what order. The extension
 * tests are case-sensitive, unlike the ordering, so "A.TPK" counts as an ordinary file.
 */
#include "tools/tpker/PackingRules.h"

#include <algorithm>

#include "engine/core/NameCompare.h"

namespace TPKer {

std::string_view fileExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool isHiddenName(std::string_view name)
{
    return name.starts_with('.');
}

bool isPackageFile(std::string_view name)
{
    return fileExtension(name) == "tpk";
}

bool isEffectFile(std::string_view name)
{
    return fileExtension(name) == "fx";
}

void orderListing(std::vector<CListedEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const CListedEntry& a, const CListedEntry& b) {
        const int order = Tk3D::compareIgnoringCase(std::string_view(a.name), std::string_view(b.name));
        // std::sort does not keep the order of equal elements, so names differing only in case
        // need this byte comparison.
        return order != 0 ? order < 0 : a.name < b.name;
    });
}

bool shouldPack(Command command, const CPackageSet& existing, std::string_view name, uint64_t time, bool isEmpty)
{
    if (command != Command::Update)
        return true;
    const CPackageSet::CItem* held = existing.find(name);
    // This must precede the time comparison: an item without a record has time 0 and would
    // otherwise look changed on every update.
    if (held && isEmpty && !held->package->hasData(held->id))
        return false;
    return existing.compareTime(name, time) != 0;
}

} // namespace TPKer
