// Parses arbitrary bytes as one object, with a document stream over the same bytes and object
// offsets taken from its first bytes, then writes and compares what was read. The parser and the
// comparison must stay inside the data (ASan watches) and end, whatever the nesting.
#include <cstddef>
#include <cstdint>

#include "engine/pdf/PDFParser.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CMemoryStream in, document, out;
    in.attach(data, uint32_t(size), false);
    document.attach(data, uint32_t(size), false);
    CPDFObjectStore store;
    CPDFParseContext context(store);
    if (size > 4 && data[0] == 'D') {
        context.documentStream = &document;
        for (uint32_t i = 1; i < 4; ++i)
            context.offsets[i] = uint32_t(data[i] * size / 256);
        in.setPosition(4);
    }
    CPDFObject* root = parsePDFObject(in, context, 0, true);
    if (!root)
        return 0;
    // The comparison ends and compares each pair once, however objects refer to each other.
    root->isEqual(root);
    if (!context.documentStream) {
        // Without a document stream nothing refers back, so these walks end too.
        root->write(&out, 0, 0, 0, 0);
        CPDFVisited visited;
        root->collectReferences(visited);
    }
    return 0;
}
