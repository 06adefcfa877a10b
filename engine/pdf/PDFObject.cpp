/*
 * Writes, compares and walks a graph of PDF objects that point at one another by raw pointer and
 * may form cycles through references. write gives the text of a value in place, a reference as its
 * target's numbers. writeIndirect emits numbered blocks through writeBlock, which records each
 * position in offsets; references consult that map to skip a target already written. The other
 * walks stop on cycles through a set, of objects for releasing and collecting, of pairs for
 * equality. The walks here delete no object; the destructor of the store does that.
 */
#include "engine/pdf/PDFObject.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "engine/pdf/MemoryStream.h"

namespace Tk3D {

namespace {

// Types 2 to 6 count as opening with a delimiter, so a key or an element can stand directly before
// them without a space. The object must not be null; both callers skip null values first.
bool startsWithDelimiter(const CPDFObject* object)
{
    return object->type() >= 2 && object->type() <= 6;
}

// The arrays, dictionaries and references (this side, other side) whose comparison has begun.
// Equality is a conjunction over the whole structure: a comparison that finds a difference ends
// the whole walk. A pair met again is therefore either still being compared further up (a cycle
// through references, taken as equal) or was found equal (an object reached twice); either way it
// is not compared again, so the walk ends and visits each pair at most once.
using CPDFComparedPairs = std::set<std::pair<const CPDFObject*, const CPDFObject*>>;

bool equalWalk(const CPDFObject* a, const CPDFObject* b, CPDFComparedPairs& pairs);

bool arraysEqual(const CPDFArray& a, const CPDFArray& b, CPDFComparedPairs& pairs)
{
    if (a.elements.size() != b.elements.size())
        return false;
    for (uint32_t i = 0; i < a.elements.size(); ++i)
        if (!equalWalk(a.getAt(i), b.getAt(i), pairs))
            return false;
    return true;
}

// Every key of either side gives, by lookup on both sides, equal values or null on both. The
// keys of the two sides are walked together in key order, so a key on both is compared once.
bool dictionariesEqual(const CPDFDictionary& a, const CPDFDictionary& b, CPDFComparedPairs& pairs)
{
    const CPDFKeyLess less;
    // A merge of two sorted sequences: keys A, C against B, C are compared as A, B, then C once.
    // Entry counts are not compared up front, because a key whose lookup gives null equals a
    // missing one.
    auto ai = a.entries.begin(), bi = b.entries.begin();
    while (ai != a.entries.end() || bi != b.entries.end()) {
        const CPDFSharedText* key;
        if (bi == b.entries.end() || (ai != a.entries.end() && less(ai->first, bi->first))) {
            key = &(ai++)->first;
        } else if (ai == a.entries.end() || less(bi->first, ai->first)) {
            key = &(bi++)->first;
        } else {
            key = &ai->first;
            ++ai;
            ++bi;
        }
        if (!equalWalk(a.lookup(key->view()), b.lookup(key->view()), pairs))
            return false;
    }
    return true;
}

bool equalWalk(const CPDFObject* a, const CPDFObject* b, CPDFComparedPairs& pairs)
{
    if (!a || !b)
        return !a && !b;
    const uint32_t t = a->type();
    // Arrays, dictionaries and references must not go through isEqual here: theirs starts a new
    // walk with an empty set of pairs, and a cycle would then never end.
    if (t != kPDFArray && t != kPDFDictionary && t != kPDFIndirect)
        return a->isEqual(b);
    if (b->type() != t)
        return false;
    if (!pairs.emplace(a, b).second)
        return true;
    if (t == kPDFArray)
        return arraysEqual(*CPDFObject::as<CPDFArray>(a), *CPDFObject::as<CPDFArray>(b), pairs);
    if (t == kPDFDictionary)
        return dictionariesEqual(*CPDFObject::as<CPDFDictionary>(a), *CPDFObject::as<CPDFDictionary>(b), pairs);
    // Only the targets count, so references to different object numbers are equal when what they
    // point at is equal.
    return equalWalk(CPDFObject::as<CPDFIndirect>(a)->target, CPDFObject::as<CPDFIndirect>(b)->target, pairs);
}

// The comparison of an array, dictionary or reference with `other`.
bool structureEqual(const CPDFObject* self, const CPDFObject* other)
{
    CPDFComparedPairs pairs;
    return equalWalk(self, other, pairs);
}

} // namespace

CPDFObject::~CPDFObject()
{
    if (m_store)
        m_store->forget(this);
}

void CPDFObject::writeBlock(CMemoryStream* out, CPDFOffsets& offsets, uint32_t a, uint32_t b, uint32_t n,
                            uint32_t g) const
{
    if (!out || n == 0)
        return;
    // The position is taken before the header is written, since a PDF cross-reference offset
    // points at the object number. Number 0 means a direct object, which gets no block.
    offsets[n] = out->position();
    writeFormatted(out, "%lu %lu obj", (unsigned long)n, (unsigned long)g);
    const uint32_t t = type();
    if (t == kPDFBoolean || t == kPDFNumber || t == kPDFNull || t == kPDFIndirect)
        writeFormatted(out, "\n");
    write(out, a, b, n, g);
    // The line break keeps endobj from running into the value: a name would otherwise read as
    // /Fooendobj. A name needs no break after obj, because its slash already separates it.
    if (t == kPDFBoolean || t == kPDFNumber || t == kPDFName || t == kPDFNull || t == kPDFIndirect || t == 6)
        writeFormatted(out, "\n");
    writeFormatted(out, "endobj\n");
}

void CPDFObject::writeIndirect(CMemoryStream* out, CPDFOffsets& offsets, uint32_t a, uint32_t b, uint32_t,
                               uint32_t) const
{
    // The object's own number is used, not the caller's, so a direct value inside a container
    // writes nothing here.
    writeBlock(out, offsets, a, b, number, generation);
}

// Despite the name, nothing is freed at this level: the object is only marked as visited.
void CPDFObject::releaseWalk(CPDFVisited& visited, uint32_t, uint32_t, uint32_t, uint32_t)
{
    visited.insert(this);
}

// Booleans, numbers, null.

void CPDFBoolean::write(CMemoryStream* out, uint32_t, uint32_t, uint32_t, uint32_t) const
{
    writeFormatted(out, "%s", value ? "true" : "false");
}

bool CPDFBoolean::isEqual(const CPDFObject* other) const
{
    const auto* o = as<CPDFBoolean>(other);
    return o && o->value == value;
}

void CPDFNumber::write(CMemoryStream* out, uint32_t, uint32_t, uint32_t, uint32_t) const
{
    // The range test comes first so that the conversion to long is defined; whole numbers are then
    // written without a point.
    if (value >= -2147483648.0 && value <= 2147483647.0 && value == std::round(value)) {
        writeFormatted(out, "%ld", long(value));
        return;
    }
    char buffer[256];
    // The sign is left out so that leading zeros can be stripped: -0.25 becomes 0.250, then .250,
    // .25 and finally -.25. A value such as -0.0004 strips down to nothing and is written as 0,
    // without a sign.
    std::snprintf(buffer, sizeof buffer, "%.3f", std::fabs(value));
    std::string text(buffer);
    text.erase(0, text.find_first_not_of('0') == std::string::npos ? text.size() : text.find_first_not_of('0'));
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (text.empty())
        writeFormatted(out, "0");
    else
        writeFormatted(out, value < 0 ? "-%s" : "%s", text.c_str());
}

bool CPDFNumber::isEqual(const CPDFObject* other) const
{
    const auto* o = as<CPDFNumber>(other);
    return o && o->value == value;
}

void CPDFNull::write(CMemoryStream* out, uint32_t, uint32_t, uint32_t, uint32_t) const
{
    writeFormatted(out, "null");
}

bool CPDFNull::isEqual(const CPDFObject* other) const
{
    return as<CPDFNull>(other) != nullptr;
}

// Strings.

std::u16string decodePDFText(const uint8_t* bytes, size_t length)
{
    if (!bytes || length == 0)
        return {};
    if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        std::u16string text;
        // Unit 0 is the byte order mark, and the division drops an odd last byte. Zero units are
        // skipped rather than ending the text: FE FF 00 41 00 00 00 42 gives "AB".
        for (size_t i = 1; i < length / 2; ++i) {
            const auto unit = char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
            if (unit)
                text += unit;
        }
        return text;
    }
    // Unlike the 16-bit form, single-byte text ends at its first zero byte.
    const auto* nul = static_cast<const uint8_t*>(std::memchr(bytes, 0, length));
    return PDFText::fromAnsi({bytes, nul ? size_t(nul - bytes) : length});
}

CPDFString::CPDFString(std::u16string_view text) : CPDFObject(kType)
{
    bool wide = false;
    for (char16_t c : text)
        wide |= c > 127;
    // One character above 127 switches the whole string to big-endian 16-bit units behind the mark
    // that decodePDFText looks for: U+00E9 is stored as FE FF 00 E9. Bytes are appended singly, so
    // zero high bytes survive.
    if (wide) {
        data = "\xFE\xFF";
        for (char16_t c : text) {
            data += char(c >> 8);
            data += char(c & 0xFF);
        }
    } else {
        for (char16_t c : text)
            data += char(c & 0xFF);
    }
}

std::u16string CPDFString::getText() const
{
    return decodePDFText(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

void CPDFString::releaseWalk(CPDFVisited& visited, uint32_t, uint32_t, uint32_t, uint32_t)
{
    // Swapping with an empty string gives up the buffer, where clear() would usually keep its
    // capacity. Only spare is dropped; data stays usable.
    if (visited.insert(this).second)
        std::string().swap(spare);
}

bool CPDFString::isEqual(const CPDFObject* other) const
{
    const auto* o = as<CPDFString>(other);
    // The stored bytes are compared, not the text: "A" as 41 differs from "A" as FE FF 00 41.
    return o && o->data == data;
}

// Names.

void CPDFName::write(CMemoryStream* out, uint32_t, uint32_t, uint32_t, uint32_t) const
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : name.narrow()) {
        // strchr also matches the terminator of its list, hence the extra test of c. The number
        // sign is escaped too, since it introduces an escape: "A B#" becomes A#20B#23.
        if (std::strchr("\t\n\f\r #%()/<>[]{}", c) && c) {
            escaped += '#';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        } else {
            escaped += char(c);
        }
    }
    writeFormatted(out, "/%s", escaped.c_str());
}

bool CPDFName::isEqual(const CPDFObject* other) const
{
    const auto* o = as<CPDFName>(other);
    return o && o->name.view() == name.view();
}

// Arrays.

CPDFObject* CPDFArray::getAt(uint32_t index) const
{
    return index < elements.size() ? resolvePDFReference(elements[index]) : nullptr;
}

void CPDFArray::write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t n, uint32_t g) const
{
    if (!out)
        return;
    writeFormatted(out, "[");
    const CPDFObject* left = nullptr;
    for (const CPDFObject* element : elements) {
        if (!element)
            continue;
        // A space is needed only where neither side brings a delimiter: after a nested array, 5
        // can follow as ]5. left is the last element written, so skipped nulls do not disturb the
        // choice.
        if (left) {
            const uint32_t lt = left->type();
            if (lt != kPDFString && lt != kPDFArray && lt != kPDFDictionary && !startsWithDelimiter(element))
                writeFormatted(out, " ");
        }
        // The raw element is written, not the result of getAt, so a reference stays a reference
        // instead of being expanded in place.
        element->write(out, a, b, n, g);
        left = element;
    }
    writeFormatted(out, "]");
}

void CPDFArray::writeIndirect(CMemoryStream* out, CPDFOffsets& offsets, uint32_t a, uint32_t b, uint32_t n,
                              uint32_t g) const
{
    if (number) {
        n = number;
        g = generation;
    }
    writeBlock(out, offsets, a, b, n, g);
    // The elements come after the array's own block is closed, because numbered objects cannot be
    // nested in one another.
    for (const CPDFObject* element : elements)
        if (element)
            element->writeIndirect(out, offsets, a, b, n, g);
}

void CPDFArray::releaseWalk(CPDFVisited& visited, uint32_t a, uint32_t b, uint32_t n, uint32_t g)
{
    // Marking before descending is what ends the walk when a reference leads back to this array.
    if (!visited.insert(this).second)
        return;
    for (CPDFObject* element : elements)
        if (element)
            element->releaseWalk(visited, a, b, n, g);
}

void CPDFArray::collectReferences(CPDFVisited& visited) const
{
    // Containers do not add themselves: the set receives only targets of references. A cycle has
    // to pass through a reference, where CPDFIndirect stops it.
    for (const CPDFObject* element : elements)
        if (element)
            element->collectReferences(visited);
}

bool CPDFArray::isEqual(const CPDFObject* other) const
{
    return structureEqual(this, other);
}

// Dictionaries.

CPDFObject* CPDFDictionary::lookup(std::u16string_view key) const
{
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : resolvePDFReference(it->second);
}

void CPDFDictionary::set(const CPDFSharedText& key, CPDFObject* value)
{
    // Setting null removes the key. A value that is removed or replaced is not deleted here, only
    // unlinked.
    if (!value) {
        entries.erase(key);
        return;
    }
    entries.insert_or_assign(key, value);
}

void CPDFDictionary::removeKey(std::u16string_view key)
{
    auto it = entries.find(key);
    if (it != entries.end())
        entries.erase(it);
}

std::u16string CPDFDictionary::getTU() const
{
    const CPDFString* tu = lookupString("TU");
    return tu ? tu->getText() : std::u16string();
}

void CPDFDictionary::setTU(std::u16string_view text)
{
    // The new string is made before the old entry goes, so an exception from make leaves the
    // dictionary as it was. Without a store the key ends up removed.
    CPDFString* value = store() ? store()->make<CPDFString>(text) : nullptr;
    removeKey(u"TU");
    if (value)
        set(u"TU", value);
}

void CPDFDictionary::write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t n, uint32_t g) const
{
    writeEntries(out, a, b, n, g, {});
}

void CPDFDictionary::writeEntries(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t n, uint32_t g,
                                  const CPDFValueStart& valueStart) const
{
    if (!out)
        return;
    writeFormatted(out, "<<");
    for (const auto& [key, value] : entries) {
        if (!value)
            continue;
        writeFormatted(out, startsWithDelimiter(value) ? "/%s" : "/%s ", key.narrow().c_str());
        // The callback runs after the key and its optional space, so it receives the position of
        // the value's first byte: with << at 100 and "/Key " after it, that is 107.
        if (valueStart)
            valueStart(key, *value, out->position());
        value->write(out, a, b, n, g);
    }
    writeFormatted(out, ">>");
}

void CPDFDictionary::writeIndirect(CMemoryStream* out, CPDFOffsets& offsets, uint32_t a, uint32_t b, uint32_t n,
                                   uint32_t g) const
{
    if (number) {
        n = number;
        g = generation;
    }
    writeBlock(out, offsets, a, b, n, g);
    for (const auto& entry : entries)
        if (entry.second)
            entry.second->writeIndirect(out, offsets, a, b, n, g);
}

void CPDFDictionary::releaseWalk(CPDFVisited& visited, uint32_t a, uint32_t b, uint32_t n, uint32_t g)
{
    if (!visited.insert(this).second)
        return;
    for (auto& entry : entries)
        if (entry.second)
            entry.second->releaseWalk(visited, a, b, n, g);
}

void CPDFDictionary::collectReferences(CPDFVisited& visited) const
{
    for (const auto& entry : entries)
        if (entry.second)
            entry.second->collectReferences(visited);
}

bool CPDFDictionary::isEqual(const CPDFObject* other) const
{
    return structureEqual(this, other);
}

// References.

void CPDFIndirect::write(CMemoryStream* out, uint32_t, uint32_t, uint32_t, uint32_t) const
{
    // The numbers are those of the target; the reference's own number plays no part.
    if (target)
        writeFormatted(out, "%lu %lu R", (unsigned long)target->number, (unsigned long)target->generation);
}

void CPDFIndirect::writeIndirect(CMemoryStream* out, CPDFOffsets& offsets, uint32_t a, uint32_t b, uint32_t n,
                                 uint32_t g) const
{
    writeBlock(out, offsets, a, b, number, generation);
    // offsets doubles as the record of what is written. For a numbered array or dictionary,
    // writeBlock enters the number before the children are visited, so a child that refers back to
    // its parent finds it there and the recursion ends.
    if (target && !offsets.count(target->number))
        target->writeIndirect(out, offsets, a, b, n, g);
}

void CPDFIndirect::releaseWalk(CPDFVisited& visited, uint32_t a, uint32_t b, uint32_t n, uint32_t g)
{
    if (!visited.insert(this).second)
        return;
    if (number) {
        n = number;
        g = generation;
    }
    if (target)
        target->releaseWalk(visited, a, b, n, g);
}

void CPDFIndirect::collectReferences(CPDFVisited& visited) const
{
    // Here the target is marked, while releaseWalk marks the reference itself and then the target.
    // A set filled by one walk must not be reused for the other, or targets already in it would be
    // skipped.
    if (target && visited.insert(target).second)
        target->collectReferences(visited);
}

bool CPDFIndirect::isEqual(const CPDFObject* other) const
{
    return structureEqual(this, other);
}

// The store.

CPDFObjectStore::~CPDFObjectStore()
{
    // Each deletion calls forget on this store through the object's destructor. Looping over a
    // copy, with m_objects already emptied, keeps those calls from disturbing the iteration.
    std::vector<CPDFObject*> all(m_objects.begin(), m_objects.end());
    m_objects.clear();
    for (CPDFObject* object : all)
        delete object;
}

} // namespace Tk3D
