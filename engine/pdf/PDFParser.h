// The parser of the PDF object syntax. It raises nothing: malformed input yields null for that
// object, arrays drop null elements and dictionaries the keys whose value is null, an unterminated
// string, array or dictionary ends at the end of the data, and the position never passes it.
//
//   CMemoryStream in;
//   in.attach(bytes, size, false);
//   CPDFObjectStore store;
//   CPDFParseContext context(store);
//   CPDFObject* root = parsePDFObject(in, context, 0, true);
//
// Arrays, dictionaries and the objects read behind references nest at most kPDFMaxNesting deep,
// so crafted input cannot exhaust the stack: a deeper array or dictionary ends the parse (the rest
// of the data is passed over), a deeper reference gets a null target. A reference to an object not
// yet parsed, in a context without a document stream, gets a null target.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/pdf/MemoryStream.h"
#include "engine/pdf/PDFObject.h"

namespace Tk3D {

constexpr uint32_t kPDFMaxNesting = 256;

class IPDFProgress {
public:
    virtual ~IPDFProgress() = default;
    virtual void report(double percent) = 0;
    virtual void message(const char* text) {}
    virtual bool cancelled() = 0;
};

class CPDFParseContext {
public:
    explicit CPDFParseContext(CPDFObjectStore& store) : store(&store) {}

    CPDFObjectStore* store;
    std::unordered_map<uint32_t, uint32_t> offsets;     // object number -> offset in the document
    std::unordered_map<uint32_t, uint32_t> generations; // object number -> generation
    std::unordered_map<uint32_t, CPDFObject*> objects;  // null while being parsed
    std::unordered_map<uint32_t, uint32_t> extraLocations;
    CMemoryStream* documentStream = nullptr;
    IPDFProgress* progress = nullptr;
    uint32_t depth = 0; // arrays, dictionaries and objects behind references being read
};

// The object at the stream's position, or null; the position ends just behind it. With an
// objectNumber other than 0 the result (null included) is also recorded under that number.
CPDFObject* parsePDFObject(CMemoryStream& in, CPDFParseContext& context, uint32_t objectNumber, bool allowReferences);
// "N G obj" and the object behind it, at the document stream's position.
CPDFObject* parsePDFIndirectObject(CPDFParseContext& context, uint32_t number, bool allowReferences);

} // namespace Tk3D
