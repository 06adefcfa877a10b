/*
 * Runs a table of short texts through describeTokens and compares the resulting description with
 * the expected one. A description lists elements in brackets, section braces, and then "$" for a
 * clean end or "!" with the error text. One row thus checks the tokens read before an error as
 * well as its position.
 */
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "engine/text/tests/TextTestSupport.h"

namespace Tk3D {
namespace {

using Testing::describeTokens;

// The texts are std::string and the name is a plain literal; CaseName is handed to the suite to
// name its cases.
struct TokenCase {
    const char* name;
    std::string text;
    std::string expected;
};

// GoogleTest finds this by argument lookup and prints the name in its messages instead of the
// bytes of the structure.
void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class TokenTable : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenTable, ReadsTokensOrReportsTheError)
{
    EXPECT_EQ(describeTokens(GetParam().text), GetParam().expected);
}

// The "!" comes from describeTokens, and "<memory>" stands where a file name would for text opened
// from a buffer. Rows that read tokens first put them in front of this.
const std::string kAt = "!File \"<memory>\", ";

INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenTable,
    testing::Values(
        TokenCase{"Empty", "", "$"}, TokenCase{"OnlyBlanksAndComments", " \t\r\n// c\r\n/* x\r\n */ ", "$"},
        TokenCase{"BracesAgainstWords", "a{b}", "[a] { [b] } $"}, TokenCase{"LineCommentToEnd", "x//c", "[x] $"},
        TokenCase{"EmptyLineCommentAtEnd", "x//", "[x] $"},
        TokenCase{"LineCommentEndsAtCarriageReturn", "a//c\r\nb", "[a] [b] $"},
        TokenCase{"LineCommentEndsAtLineFeed", "a//c\nb//d\nc", "[a] [b] [c] $"},
        TokenCase{"WordEndsBeforeComment", "a//c\rb/*x*/c", "[a] [b] [c] $"},
        TokenCase{"SlashStarSlashDoesNotClose", "a /*/ b */ c", "[a] [c] $"},
        TokenCase{"EmptyBlockComment", "a/**/b", "[a] [b] $"},
        TokenCase{"LoneSlashAndQuoteInWord", "a/b c\"d e/", "[a/b] [c\\\"d] [e/] $"},
        TokenCase{"QuotedStringWithEscapes", "\"a\\r\\n\\\\\\\"\\0b\"", "[a\\r\\n\\\\\\\"\\0b] $"},
        TokenCase{"QuotedStringSpansLinesAndBraces", "\"{a\r\n}\"", "[{a\\r\\n}] $"},
        TokenCase{"QuotedStringNeedsNoSeparator", "\"ab\"cd\"\"", "[ab] [cd\\\"\\\"] $"},
        TokenCase{"EmptyQuotedString", "\"\" x", "[] [x] $"},
        TokenCase{"NestedSections", "a { b { } c }", "[a] { [b] { } [c] } $"},
        TokenCase{"UnmatchedClosingBrace", "a }", "[a] " + kAt + "line 1, column 4 - Unmatched }"},
        TokenCase{"UnmatchedOpeningBrace", "a {\r\n b", "[a] { [b] " + kAt + "line 2, column 3 - Unmatched {"},
        TokenCase{"OpeningQuoteAtEnd", "a \"", "[a] " + kAt + "line 1, column 4 - Opening quote at the end of text"},
        TokenCase{"UnterminatedString", "\"abc",
                  kAt + "line 1, column 5 - File terminated unexpectedly while parsing a quoted string"},
        TokenCase{"BackslashAtEnd", "\"a\\",
                  kAt + "line 1, column 4 - File terminated unexpectedly while parsing a quoted string"},
        TokenCase{"EscapeAtEnd", "\"a\\n",
                  kAt + "line 1, column 5 - File terminated unexpectedly while parsing a quoted string"},
        TokenCase{"InvalidMetacharacter", "\"a\\q\"", kAt + "line 1, column 4 - Invalid metacharacter \"\\q\""},
        TokenCase{"HighByteIsNoEscape", "\"\\\xE9\"", kAt + "line 1, column 3 - Invalid metacharacter \"\\\xE9\""},
        TokenCase{"UnterminatedBlockComment", "a /* b",
                  "[a] " + kAt + "line 1, column 6 - File unexpectedly ended while parsing comment"},
        TokenCase{"SlashStarSlashAtEnd", "/*/",
                  kAt + "line 1, column 3 - File unexpectedly ended while parsing comment"},
        TokenCase{"BlockCommentOpenedAtTheEnd", "x /*",
                  "[x] " + kAt + "line 1, column 4 - File unexpectedly ended while parsing comment"},
        TokenCase{"BlockCommentOpenedAtTheEndOfALine", "x\r\n/*",
                  "[x] " + kAt + "line 2, column 2 - File unexpectedly ended while parsing comment"},
        TokenCase{"StarAtTheEndOfABlockComment", "/* x *",
                  kAt + "line 1, column 6 - File unexpectedly ended while parsing comment"},
        TokenCase{"LinesCountedAtLineFeeds", "a\nb\n\n  }", "[a] [b] " + kAt + "line 4, column 4 - Unmatched }"},
        TokenCase{"CarriageReturnLineFeedIsOneLine", "a\r\nb\r\n }",
                  "[a] [b] " + kAt + "line 3, column 3 - Unmatched }"},
        TokenCase{"LoneCarriageReturnEndsALine", "a\rb\r }", "[a] [b] " + kAt + "line 3, column 3 - Unmatched }"},
        TokenCase{"LineFeedAfterLineComment", "// one\n// two\n}", kAt + "line 3, column 2 - Unmatched }"}),
    Tk3D::Testing::CaseName());

} // namespace
} // namespace Tk3D
