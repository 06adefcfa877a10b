/*
 * Turns the bytes of PDF syntax into objects of the context's store by recursive descent.
 * parsePDFObject picks the reader from the first byte, and arrays and dictionaries call it again
 * for what they hold. A reference to an object not yet in the context's map is followed on the
 * spot: the document stream moves to the target, parsePDFIndirectObject reads it, and the position
 * is put back. A numbered object enters that map before its contents are read, which ends cycles,
 * while the context's depth bounds the recursion.
 */
#include "engine/pdf/PDFParser.h"

#include "engine/text/TextNumbers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tk3D {

namespace {

// The value of a hexadecimal digit, or -1.
int hexValue(uint8_t c)
{
    const int v = TextNumbers::digitValue(char(c));
    return v < 16 ? v : -1;
}

bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The low 32 bits of an integral double.
uint32_t low32(double n)
{
    // An infinity or NaN becomes 0, which readNumberOrReference treats as no object number.
    if (!std::isfinite(n))
        return 0;
    // fmod keeps the sign of n, so a negative remainder is moved up by 2^32: -1 gives 4294967295.
    // The result then fits uint32_t, without which the cast would be undefined.
    double m = std::fmod(n, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return uint32_t(m);
}

// Counts an array or dictionary being read; past the limit the rest of the data is passed over.
class CNesting {
public:
    CNesting(CMemoryStream& in, CPDFParseContext& context) : m_context(context)
    {
        // The depth goes up even past the limit, because the destructor lowers it in either case.
        // With the stream at its end, the enclosing readers stop at their next atEnd check.
        m_ok = ++m_context.depth <= kPDFMaxNesting;
        if (!m_ok)
            in.setPosition(in.size());
    }
    ~CNesting() { --m_context.depth; }
    bool ok() const { return m_ok; }

private:
    CPDFParseContext& m_context;
    bool m_ok;
};

// Makes a T in the context's store, or returns null without one. A numbered object is registered
// while still empty, so a reference to it from its own contents finds it instead of parsing it
// again. An unlisted generation counts as 0.
template <class T>
T* makeObject(CPDFParseContext& context, uint32_t objectNumber)
{
    T* object = context.store ? context.store->make<T>() : nullptr;
    if (object && objectNumber) {
        object->number = objectNumber;
        auto g = context.generations.find(objectNumber);
        object->generation = g == context.generations.end() ? 0 : g->second;
        context.objects[objectNumber] = object;
    }
    return object;
}

// Elements are parsed even when array is null, since that is what moves the stream behind the
// closing bracket.
void readArray(CPDFArray* array, CMemoryStream& in, CPDFParseContext& context, bool allowReferences)
{
    const CNesting nesting(in, context);
    if (!nesting.ok())
        return;
    while (true) {
        in.skipWhitespace();
        if (in.atEnd())
            return;
        if (in.next() == ']')
            return;
        in.stepBack();
        CPDFObject* element = parsePDFObject(in, context, 0, allowReferences);
        if (element && array)
            array->add(element);
    }
}

// Tells a plain number from "N G R" by reading ahead. "12 0 R" is a reference to object 12; in
// "[12 0 5]" the 5 sends the stream back to just behind 12, so that 0 and 5 are read as elements
// of their own.
CPDFObject* readNumberOrReference(CMemoryStream& in, CPDFParseContext& context, uint32_t objectNumber,
                                  bool allowReferences, uint8_t first)
{
    const double x = in.readNumber();
    const double rounded = std::nearbyint(x);
    const uint32_t n = low32(rounded);
    auto number = [&]() -> CPDFObject* {
        CPDFNumber* object = makeObject<CPDFNumber>(context, objectNumber);
        if (object)
            object->value = x;
        return object;
    };
    if (first == '+' || first == '-' || first == '.' || n == 0)
        return number();
    const uint32_t behind = in.position();
    in.skipWhitespace();
    if (in.atEnd() || !isDigit(in.data()[in.position()]))
        return number();
    in.readNumber(); // the generation
    in.skipWhitespace();
    if (in.atEnd() || in.next() != 'R') {
        in.setPosition(behind);
        return number();
    }
    // The whole "N G R" is consumed by now, so a refused reference leaves no parts behind to be
    // read as numbers.
    if (!allowReferences)
        return nullptr;

    CPDFObject* target = nullptr;
    auto known = context.objects.find(n);
    if (known != context.objects.end()) {
        target = known->second;
    } else if (context.documentStream && context.depth < kPDFMaxNesting) {
        CMemoryStream& document = *context.documentStream;
        // The stream being parsed may be this same one, so its position must come back, or reading
        // would go on behind the target instead of behind the R.
        const uint32_t resume = document.position();
        auto offset = context.offsets.find(n);
        document.setPosition(offset == context.offsets.end() ? 0 : offset->second);
        // The null entry stops endless recursion: if object 5 is just "5 0 R", the inner reference
        // finds it and gets no target. For other kinds makeObject replaces it as soon as the
        // object exists.
        context.objects[n] = nullptr;
        ++context.depth; // the object behind a reference is read inside this one
        target = parsePDFIndirectObject(context, n, allowReferences);
        --context.depth;
        context.objects[n] = target;
        document.setPosition(resume);
    }
    CPDFIndirect* reference = context.store ? context.store->make<CPDFIndirect>(target) : nullptr;
    if (reference) {
        // These are the number and generation of the object referred to, set even when the target
        // is null.
        reference->number = n;
        auto g = context.generations.find(n);
        reference->generation = g == context.generations.end() ? 0 : g->second;
        if (objectNumber)
            context.objects[objectNumber] = reference;
    }
    return reference;
}

} // namespace

void CPDFName::read(CMemoryStream& in)
{
    in.skipWhitespace();
    in.advance(1); // the solidus
    std::u16string wide;
    std::vector<uint8_t> chunk;
    chunk.reserve(1024);
    auto store = [&](uint8_t byte) {
        chunk.push_back(byte);
        if (chunk.size() == 1023) {
            wide += PDFText::fromAnsi(chunk);
            chunk.clear();
        }
    };
    // Only peeks, so the byte that ends the name is left for the caller.
    auto regularNext = [&] { return !in.atEnd() && pdfTokenClass(in.data()[in.position()]) == 0; };
    while (regularNext()) {
        const uint8_t c = in.next();
        if (c != '#') {
            store(c);
            continue;
        }
        if (!regularNext()) {
            store('#');
            break;
        }
        // "#41" gives 4 * 16 + 1 = 65, an "A". A character that is no hexadecimal digit counts as
        // 0, and a name ending after one digit keeps it as the high half: "#4" gives 0x40.
        const int high = std::max(hexValue(in.next()), 0);
        if (!regularNext()) {
            store(uint8_t(high * 16));
            break;
        }
        store(uint8_t(high * 16 + std::max(hexValue(in.next()), 0)));
    }
    wide += PDFText::fromAnsi(chunk);
    name = CPDFSharedText(wide);
}

void CPDFString::read(CMemoryStream& in)
{
    data.clear();
    in.advance(1); // the opening parenthesis
    // Counts the parentheses open inside the string. Only a closing one at depth 0 ends it, so
    // "(a(b)c)" gives a(b)c.
    int depth = 0;
    while (!in.atEnd()) {
        const uint8_t c = in.next();
        if (c == ')') {
            if (depth == 0)
                return;
            --depth;
            data += char(c);
        } else if (c == '(') {
            ++depth;
            data += char(c);
        } else if (c == '\\') {
            if (in.atEnd())
                return;
            const uint8_t e = in.next();
            switch (e) {
            case 'n':
                data += '\n';
                break;
            case 'r':
                data += '\r';
                break;
            case 't':
                data += '\t';
                break;
            case 'b':
                data += '\b';
                break;
            case 'f':
                data += '\f';
                break;
            case '(':
            case ')':
            case '\\':
                data += char(e);
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    // Takes up to three octal digits: "\101" gives 65, and "\53x" gives 43 with
                    // the x put back as ordinary text. Larger values keep their low byte, so
                    // "\777" gives 255.
                    for (int i = 1; i < 3 && !in.atEnd(); ++i) {
                        const uint8_t d = in.next();
                        if (d < '0' || d > '7') {
                            in.stepBack();
                            break;
                        }
                        value = value * 8 + (d - '0');
                    }
                    data += char(value & 0xFF);
                } else if (pdfNumberClass(e) == 1) {
                    in.stepBack();
                    in.skipLine();
                } else {
                    // Only the backslash is dropped; the main loop reads the byte again as
                    // ordinary text.
                    in.stepBack();
                }
            }
        } else {
            data += char(c);
        }
    }
}

void CPDFString::readHex(CMemoryStream& in)
{
    data.clear();
    in.advance(1); // the opening angle bracket
    while (true) {
        in.skipWhitespace();
        if (in.atEnd())
            return;
        const uint8_t first = in.next();
        if (first == '>')
            return;
        const int high = std::max(hexValue(first), 0);
        if (in.atEnd()) {
            data += char(high * 16);
            return;
        }
        const uint8_t second = in.next();
        const int low = hexValue(second);
        if (low >= 0) {
            data += char(high * 16 + low);
            continue;
        }
        // A missing second digit counts as 0: "<414>" gives the bytes 0x41 and 0x40.
        data += char(high * 16);
        if (second == '>')
            return;
    }
}

void CPDFDictionary::read(CMemoryStream& in, CPDFParseContext& context, bool allowReferences)
{
    entries.clear();
    const CNesting nesting(in, context);
    if (!nesting.ok())
        return;
    in.skipWhitespace();
    in.advance(2);
    in.skipWhitespace();
    if (in.atEnd())
        return;
    // For an empty "<<>>" this takes the first closing bracket and the advance at the end takes
    // the second, just as after the loop.
    if (in.next() != '>') {
        while (true) {
            in.stepBack();
            // A repeated key keeps its later value, and a later null result removes the entry.
            CPDFName key;
            key.read(in);
            set(key.name, parsePDFObject(in, context, 0, allowReferences));
            in.skipWhitespace();
            if (in.atEnd())
                return;
            if (in.next() == '>')
                break;
        }
    }
    in.advance(1);
}

CPDFObject* parsePDFObject(CMemoryStream& in, CPDFParseContext& context, uint32_t objectNumber, bool allowReferences)
{
    // A null result is recorded too, so later references to the number find it and do not parse
    // the object again.
    auto finish = [&](CPDFObject* object) {
        if (objectNumber)
            context.objects[objectNumber] = object;
        return object;
    };
    in.skipWhitespace();
    if (in.atEnd())
        return finish(nullptr);
    const uint8_t c = in.next();
    switch (c) {
    case 't':
    case 'f': {
        CPDFBoolean* object = makeObject<CPDFBoolean>(context, objectNumber);
        if (object)
            object->value = c == 't';
        // Only the first letter decides the value; the rest of the word is passed over unchecked.
        in.advance(c == 't' ? 3 : 4);
        return finish(object);
    }
    case 'n': {
        CPDFNull* object = makeObject<CPDFNull>(context, objectNumber);
        in.advance(3);
        return finish(object);
    }
    case '[': {
        CPDFArray* object = makeObject<CPDFArray>(context, objectNumber);
        readArray(object, in, context, allowReferences);
        return finish(object);
    }
    case '/': {
        in.stepBack();
        CPDFName* object = makeObject<CPDFName>(context, objectNumber);
        // Without an object a temporary does the reading, so that the stream still ends behind the
        // name. Strings and dictionaries below do the same.
        if (object)
            object->read(in);
        else
            CPDFName().read(in);
        return finish(object);
    }
    case '(': {
        in.stepBack();
        CPDFString* object = makeObject<CPDFString>(context, objectNumber);
        if (object)
            object->read(in);
        else
            CPDFString().read(in);
        return finish(object);
    }
    case '<': {
        if (in.atEnd())
            return finish(nullptr);
        // A second angle bracket means a dictionary, anything else a hexadecimal string. Both
        // readers expect the stream on the first bracket, hence the step back.
        const bool dictionary = in.data()[in.position()] == '<';
        in.stepBack();
        if (dictionary) {
            CPDFDictionary* object = makeObject<CPDFDictionary>(context, objectNumber);
            if (object)
                object->read(in, context, allowReferences);
            else
                CPDFDictionary().read(in, context, allowReferences);
            return finish(object);
        }
        CPDFString* object = makeObject<CPDFString>(context, objectNumber);
        if (object)
            object->readHex(in);
        else
            CPDFString().readHex(in);
        return finish(object);
    }
    default:
        if (pdfNumberClass(c) == 2) {
            in.stepBack();
            return finish(readNumberOrReference(in, context, objectNumber, allowReferences, c));
        }
        // The unknown byte stays consumed, which lets the loop in readArray get past it.
        return finish(nullptr);
    }
}

CPDFObject* parsePDFIndirectObject(CPDFParseContext& context, uint32_t number, bool allowReferences)
{
    if (context.progress) {
        const double total = double(context.offsets.size() + context.extraLocations.size());
        // With 50 objects entered, 150 offsets and 50 extra locations this reports 25 percent. The
        // test for empty offsets also keeps the total from being 0 in the division.
        const double percent = context.offsets.empty() ? 0.0 : double(context.objects.size()) * 100.0 / total;
        context.progress->report(percent);
        // Nested references come through here as well, so after a cancellation they get null
        // targets without any further reading.
        if (context.progress->cancelled())
            return nullptr;
    }
    if (!context.documentStream)
        return nullptr;
    CMemoryStream& in = *context.documentStream;
    auto skipDigits = [&] {
        while (!in.atEnd()) {
            if (!isDigit(in.next())) {
                in.stepBack();
                return;
            }
        }
    };
    // The two numbers and the keyword are skipped without being compared; the object is recorded
    // under the caller's number.
    in.skipWhitespace();
    skipDigits();
    in.skipWhitespace();
    skipDigits();
    in.skipWhitespace();
    in.advance(3); // obj
    return parsePDFObject(in, context, number, allowReferences);
}

} // namespace Tk3D
