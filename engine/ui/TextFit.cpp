/*
 * Turns a string into a prefix or a list of lines that fit a pixel width, using character widths
 * supplied by an ITextMeasurer. Both routes treat a width of 0 or less as no limit. Line breaking
 * splits at line ends first, then passes the paragraphs one by one to a helper that appends to the
 * shared result.
 */
#include "engine/ui/TextFit.h"

#include "engine/sheets/TextLayout.h"

namespace Tk3D::UI {

std::string fitTextToWidth(const std::string& text, int32_t width, const CTextContent& font, ITextMeasurer& measurer)
{
    if (width <= 0 || text.empty())
        return text;
    const std::vector<int32_t> widths = measurer.characterWidths(font, text);
    // Widths of 10, 10, 10 and a limit of 25 stop at a sum of 20, keeping two characters. The
    // 64-bit sum cannot overflow on a long text.
    int64_t sum = 0;
    std::size_t count = 0;
    while (count < text.size() && count < widths.size() && sum + widths[count] <= width)
        sum += widths[count++];
    return text.substr(0, count);
}

int32_t ITextMeasurer::lineHeight(const CTextContent& font)
{
    return font.styles.empty() ? 0 : styleLineHeight(font.styles.front(), 0);
}

namespace {

std::string withoutTrailingSpaces(const std::string& line)
{
    const std::size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

// One paragraph (no line ends in it) into `out`.
void breakParagraph(const std::string& text, int32_t width, const CTextContent& font, ITextMeasurer& measurer,
                    std::vector<std::string>& out)
{
    if (width <= 0 || text.empty()) {
        out.push_back(text);
        return;
    }
    std::vector<int32_t> widths = measurer.characterWidths(font, text);
    // Pads a short list with zeros, so the loops below can index widths by text position.
    widths.resize(text.size(), 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (uint8_t(text[i]) == kTextStyleEscape) {
            // The escape and its operand stay in the line; the ++i below keeps the operand from
            // being taken for an escape itself.
            widths[i] = 0;
            if (i + 1 < text.size())
                widths[++i] = 0;
        }
    std::size_t start = 0, lastSpace = std::string::npos;
    int64_t lineWidth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            lastSpace = i; // trailing spaces may reach past the width: they are dropped
        } else {
            // Loops because the part carried over from a cut at a space may still be too wide with
            // character i; the next pass then cuts right before i. The test i > start lets a
            // character wider than the limit have a line.
            while (i > start && lineWidth + widths[i] > width) {
                // A space at start itself is no place to cut, as it would give an empty line.
                const bool atSpace = lastSpace != std::string::npos && lastSpace > start;
                const std::size_t cut = atSpace ? lastSpace : i;
                out.push_back(withoutTrailingSpaces(text.substr(start, cut - start)));
                start = atSpace ? lastSpace + 1 : i;
                while (start < i && text[start] == ' ')
                    ++start;
                lastSpace = std::string::npos;
                lineWidth = 0;
                // With 10 pixels per character and a limit of 30, "ab cd" is cut at c: "ab" goes
                // out, start becomes 3 and the new line begins at 0.
                for (std::size_t k = start; k < i; ++k)
                    lineWidth += widths[k];
            }
        }
        lineWidth += widths[i];
    }
    out.push_back(withoutTrailingSpaces(text.substr(start)));
}

} // namespace

std::vector<std::string> breakTextIntoLines(const std::string& text, int32_t width, const CTextContent& font,
                                            ITextMeasurer& measurer)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            breakParagraph(text.substr(start), width, font, measurer, lines);
            break;
        }
        breakParagraph(text.substr(start, end - start), width, font, measurer, lines);
        // Two line ends in a row give an empty line between them; one at the very end adds none,
        // as start then equals the size.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

} // namespace Tk3D::UI
