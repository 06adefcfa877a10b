// Feeds arbitrary bytes to the structured text reader and walks them with every reader
// operation; each step consumes at least one token or raises the reader's exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/CheckedFormat.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"

using namespace Tk3D;

namespace {

// An element written back with escapes inside double quotes reads as the same element.
void checkEscapeRoundTrip(const std::string& element)
{
    // The quotes keep an element with blanks in it together as one element.
    const std::string quoted = "\"" + CStructuredDataText::escape(element) + "\"";
    CStructuredDataText reader;
    reader.open(quoted.data(), quoted.size());
    if (reader.state() != CStructuredDataText::kElement || reader.token() != element)
        std::abort();
}

// Chooses each operation from a number that depends only on the tokens met, so the same input
// always takes the same path.
void walk(CStructuredDataText& r)
{
    uint32_t op = 0;
    for (;;) {
        if (r.state() == CStructuredDataText::kNone) {
            // At depth 0 this state is the end of the text. Deeper down it is the end of a
            // section, which must be left before reading can go on.
            if (r.depth() == 0)
                return;
            r.endSection();
            continue;
        }
        // A linear congruential step, wrapping at 32 bits. The choices below drop the low 8 bits,
        // which repeat soonest in such a generator. The first step gives 12345, and 12345 >> 8 is
        // 48, so a text that opens with a brace starts with case 0.
        op = op * 1103515245u + 12345u;
        if (r.state() == CStructuredDataText::kSection) {
            switch ((op >> 8) % 3) {
            case 0:
                r.skipSection();
                break;
            case 1: {
                float v[3];
                r.readVector3Section(v);
                break;
            }
            default:
                r.beginSection();
                break;
            }
            continue;
        }
        // A local copy, because key points into it while the operations below move the reader on.
        const std::string token = r.token();
        // Size and first byte steer the next choice. A first token "a" gives 12345 + 1 + 97 =
        // 12443, and 12443 >> 8 is again 48, which selects readInt.
        op += static_cast<uint32_t>(token.size()) + (token.empty() ? 0u : static_cast<unsigned char>(token[0]));
        checkEscapeRoundTrip(token);
        const char* key = token.c_str();
        bool consumed = true;
        switch ((op >> 8) % 12) {
        case 0:
            r.readInt();
            break;
        case 1:
            r.readULong();
            break;
        case 2:
            r.readFloat();
            break;
        case 3:
            r.readBool();
            break;
        case 4:
            r.readLong();
            break;
        case 5: {
            int32_t v;
            consumed = r.readIntIf(key, v);
            break;
        }
        case 6:
            consumed = r.enterSection(key);
            break;
        case 7:
            r.expectKey(key);
            break;
        case 8: {
            float v[3];
            consumed = r.readNamedVector3(key, v);
            break;
        }
        case 9: {
            std::string s;
            consumed = r.readStringIf(key, s);
            break;
        }
        case 10: {
            std::string s;
            r.readString(key, s);
            break;
        }
        default:
            r.getToken();
            break;
        }
        // An optional read that finds no match takes nothing, as can happen when key ends early at
        // a zero byte. Taking the token here keeps the loop moving.
        if (!consumed)
            r.getToken();
    }
}

// The bytes as a format from data: refused or mismatched formats come back as they stand.
void checkFormat(std::string_view format)
{
    // No argument, one of each kind, and mixtures, so that a format can meet too few, too many or
    // wrongly typed arguments.
    const std::vector<CFormatArg> argLists[] = {{}, {1}, {"t"}, {2.5}, {1, "t"}, {"t", 7, 0.25}};
    for (const auto& args : argLists) {
        const std::string out = formatChecked(format, args);
        // Only a mismatch is checked, since a matching format without conversions may also come
        // back unchanged.
        if (!formatMatches(format, args) && out != format)
            std::abort();
    }
}

} // namespace

// libFuzzer calls this many times in one process. The reader and the table are local, so no input
// leaves entries behind for the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkFormat(std::string_view(reinterpret_cast<const char*>(data), size < 64 ? size : 64));
    try {
        CStructuredDataText reader;
        reader.open(data, size);
        JTextTable table;
        loadTextTable(table, reader);
    } catch (const CStructuredDataText::exception& e) {
        // rfind from position 0 matches only at the start of the message. Exceptions of other
        // types are not caught and end the run.
        if (std::string(e.what()).rfind("File \"", 0) != 0)
            std::abort();
    }
    try {
        // The first reader has already been read to its end or to an error, so the walk opens its
        // own.
        CStructuredDataText reader;
        reader.open(data, size);
        walk(reader);
    } catch (const CStructuredDataText::exception& e) {
        if (std::string(e.what()).rfind("File \"", 0) != 0)
            std::abort();
    }
    return 0;
}
