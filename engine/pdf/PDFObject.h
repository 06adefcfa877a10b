// The objects of the PDF syntax: booleans, numbers, strings, names, arrays, dictionaries, null and
// indirect references, all owned by one CPDFObjectStore that frees them together.
//
//   CPDFObjectStore store;
//   auto* dict = store.make<CPDFDictionary>();
//   dict->set(u"Size", store.make<CPDFNumber>(12));
//   const CPDFObject* size = dict->lookup("Size"); // references resolved to their targets
//
// Arrays, dictionaries and references point to objects without owning them; the store owns
// everything made through it. An object made outside a store (new/delete) has no store.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/pdf/PDFText.h"

namespace Tk3D {

class CMemoryStream;
class CPDFObject;
class CPDFObjectStore;

enum PDFObjectType : uint32_t {
    kPDFBoolean = 0,
    kPDFNumber = 1,
    kPDFString = 2,
    kPDFName = 3,
    kPDFArray = 4,
    kPDFDictionary = 5,
    kPDFNull = 7,
    kPDFIndirect = 8,
};

using CPDFOffsets = std::unordered_map<uint32_t, uint32_t>;
using CPDFVisited = std::unordered_set<const CPDFObject*>;

class CPDFObject {
public:
    virtual ~CPDFObject();
    CPDFObject(const CPDFObject&) = delete;
    CPDFObject& operator=(const CPDFObject&) = delete;

    // Appends the object's text to the stream (nothing for a null stream). The two values a and b
    // are passed through to the objects inside.
    virtual void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const = 0;
    // Writes the object as "N G obj ... endobj" when it has a number, recording its offset, and
    // then the numbered objects it refers to.
    virtual void writeIndirect(CMemoryStream* out, CPDFOffsets& offsets, uint32_t a, uint32_t b, uint32_t number,
                               uint32_t generation) const;
    // Visits every object reachable once; strings free their spare buffers.
    virtual void releaseWalk(CPDFVisited& visited, uint32_t a, uint32_t b, uint32_t number, uint32_t generation);
    // Enters the targets of every reference reachable.
    virtual void collectReferences(CPDFVisited& visited) const {}
    // Structural equality; references and array elements compare through their targets.
    virtual bool isEqual(const CPDFObject* other) const { return false; }

    uint32_t type() const { return m_type; }
    CPDFObjectStore* store() const { return m_store; }
    uint32_t number = 0;
    uint32_t generation = 0;

    // The object as T when its tag is T's, else null (null for null).
    template <class T>
    static T* as(CPDFObject* object)
    {
        return object && object->m_type == T::kType ? static_cast<T*>(object) : nullptr;
    }
    template <class T>
    static const T* as(const CPDFObject* object)
    {
        return object && object->m_type == T::kType ? static_cast<const T*>(object) : nullptr;
    }

protected:
    explicit CPDFObject(uint32_t type) : m_type(type) {}
    // The part of writeIndirect shared by every kind: the object block under (number, generation).
    void writeBlock(CMemoryStream* out, CPDFOffsets& offsets, uint32_t a, uint32_t b, uint32_t number,
                    uint32_t generation) const;

private:
    friend class CPDFObjectStore;
    uint32_t m_type;
    CPDFObjectStore* m_store = nullptr;
};

class CPDFBoolean : public CPDFObject {
public:
    static constexpr uint32_t kType = kPDFBoolean;
    explicit CPDFBoolean(bool value = false) : CPDFObject(kType), value(value) {}
    bool getValue() const { return value; }
    void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const override;
    bool isEqual(const CPDFObject* other) const override;
    bool value;
};

class CPDFNumber : public CPDFObject {
public:
    static constexpr uint32_t kType = kPDFNumber;
    explicit CPDFNumber(double value = 0) : CPDFObject(kType), value(value) {}
    // Integers as integers; others with at most three decimals, without leading or trailing zeros.
    void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const override;
    bool isEqual(const CPDFObject* other) const override;
    double value;
};

class CPDFString : public CPDFObject {
public:
    static constexpr uint32_t kType = kPDFString;
    CPDFString() : CPDFObject(kType) {}
    // The bytes of `text`: UTF-16 big-endian behind FE FF when a character is above 127, else
    // one byte per character.
    explicit CPDFString(std::u16string_view text);
    // Reads a literal string, the stream on its opening parenthesis.
    void read(CMemoryStream& in);
    // Reads a hexadecimal string, the stream on its opening angle bracket.
    void readHex(CMemoryStream& in);
    std::u16string getText() const;
    void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const override {}
    void releaseWalk(CPDFVisited& visited, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) override;
    bool isEqual(const CPDFObject* other) const override;
    std::string data;  // the bytes
    std::string spare; // kept for the object's users; freed by the release walk
};

class CPDFName : public CPDFObject {
public:
    static constexpr uint32_t kType = kPDFName;
    CPDFName() : CPDFObject(kType) {}
    explicit CPDFName(CPDFSharedText name) : CPDFObject(kType), name(std::move(name)) {}
    // Reads a name: white space, the solidus, then regular bytes with #-escapes.
    void read(CMemoryStream& in);
    // "/" and the narrow name with delimiters, white space and "#" written as #XX.
    void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const override;
    bool isEqual(const CPDFObject* other) const override;
    CPDFSharedText name;
};

class CPDFArray : public CPDFObject {
public:
    static constexpr uint32_t kType = kPDFArray;
    CPDFArray() : CPDFObject(kType) {}
    void add(CPDFObject* element) { elements.push_back(element); }
    uint32_t getCount() const { return uint32_t(elements.size()); }
    // The element at `index` (a reference's target for a reference); null past the end.
    CPDFObject* getAt(uint32_t index) const;
    void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const override;
    void writeIndirect(CMemoryStream* out, CPDFOffsets& offsets, uint32_t a, uint32_t b, uint32_t number,
                       uint32_t generation) const override;
    void releaseWalk(CPDFVisited& visited, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) override;
    void collectReferences(CPDFVisited& visited) const override;
    bool isEqual(const CPDFObject* other) const override;
    std::vector<CPDFObject*> elements;
};

class CPDFDictionary : public CPDFObject {
public:
    static constexpr uint32_t kType = kPDFDictionary;
    CPDFDictionary() : CPDFObject(kType) {}
    // Reads a dictionary, the stream on the first of its two opening angle brackets.
    void read(CMemoryStream& in, class CPDFParseContext& context, bool allowReferences);

    // The value of the key (a reference's target for a reference), or null.
    CPDFObject* lookup(std::u16string_view key) const;
    CPDFObject* lookup(std::string_view asciiKey) const { return lookup(pdfWideAscii(asciiKey)); }
    CPDFObject* lookup(const char* asciiKey) const { return lookup(std::string_view(asciiKey)); }
    CPDFString* lookupString(std::string_view asciiKey) const { return as<CPDFString>(lookup(asciiKey)); }
    // Replaces the entry of the key (a null value removes it).
    void set(const CPDFSharedText& key, CPDFObject* value);
    void set(std::u16string_view key, CPDFObject* value) { set(CPDFSharedText(key), value); }
    // Erases the entry; the value is not deleted.
    void removeKey(std::u16string_view key);

    virtual std::u16string getTU() const;
    // A new string in the dictionary's store becomes the value of "TU" (removed without a store).
    virtual void setTU(std::u16string_view text);

    // "<<", each key and its value in key order, ">>"; entries without a value are left out.
    void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const override;
    void writeIndirect(CMemoryStream* out, CPDFOffsets& offsets, uint32_t a, uint32_t b, uint32_t number,
                       uint32_t generation) const override;
    void releaseWalk(CPDFVisited& visited, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) override;
    void collectReferences(CPDFVisited& visited) const override;
    bool isEqual(const CPDFObject* other) const override;
    std::map<CPDFSharedText, CPDFObject*, CPDFKeyLess> entries;

protected:
    // Told the output position at which each value starts, just before the value writes itself.
    using CPDFValueStart = std::function<void(const CPDFSharedText& key, const CPDFObject& value, uint32_t position)>;
    // write, telling `valueStart` (when set) where each value begins.
    void writeEntries(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation,
                      const CPDFValueStart& valueStart) const;
};

class CPDFNull : public CPDFObject {
public:
    static constexpr uint32_t kType = kPDFNull;
    CPDFNull() : CPDFObject(kType) {}
    void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const override;
    bool isEqual(const CPDFObject* other) const override;
};

class CPDFIndirect : public CPDFObject {
public:
    static constexpr uint32_t kType = kPDFIndirect;
    explicit CPDFIndirect(CPDFObject* target = nullptr) : CPDFObject(kType), target(target) {}
    // "N G R" with the target's number and generation; nothing without a target.
    void write(CMemoryStream* out, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) const override;
    void writeIndirect(CMemoryStream* out, CPDFOffsets& offsets, uint32_t a, uint32_t b, uint32_t number,
                       uint32_t generation) const override;
    void releaseWalk(CPDFVisited& visited, uint32_t a, uint32_t b, uint32_t number, uint32_t generation) override;
    void collectReferences(CPDFVisited& visited) const override;
    bool isEqual(const CPDFObject* other) const override;
    CPDFObject* target;
};

// A reference resolved: its target, or the object itself for any other kind.
inline CPDFObject* resolvePDFReference(CPDFObject* object)
{
    if (auto* ref = CPDFObject::as<CPDFIndirect>(object))
        return ref->target;
    return object;
}

// The text of a string's bytes: UTF-16 big-endian behind FE FF (zero code units dropped, a last
// odd byte ignored), else the bytes up to the first NUL from the ANSI code page.
std::u16string decodePDFText(const uint8_t* bytes, size_t length);

// Owns every object made through it; destroying the store deletes them all.
class CPDFObjectStore {
public:
    CPDFObjectStore() = default;
    ~CPDFObjectStore();
    CPDFObjectStore(const CPDFObjectStore&) = delete;
    CPDFObjectStore& operator=(const CPDFObjectStore&) = delete;

    // A new object of the store; null when memory runs out.
    template <class T, class... Args>
    T* make(Args&&... args)
    {
        T* object = new (std::nothrow) T(std::forward<Args>(args)...);
        if (object) {
            object->m_store = this;
            m_objects.insert(object);
        }
        return object;
    }
    size_t size() const { return m_objects.size(); }
    // Called by an object's destructor.
    void forget(CPDFObject* object) { m_objects.erase(object); }

private:
    std::unordered_set<CPDFObject*> m_objects;
};

} // namespace Tk3D
