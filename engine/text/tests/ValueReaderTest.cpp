/*
 * Checks how the typed readers turn a token into a number or a boolean. Each row names a reader
 * through Op, and readValue makes the matching call and turns its result into text, so values and
 * error messages are compared in the same way. The last test covers readers called where the text
 * has no element or no section.
 */
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "engine/text/StructuredDataText.h"
#include "engine/text/tests/ReadText.h"
#include "engine/text/tests/TextTestSupport.h"

namespace Tk3D {
namespace {

// Selects the reader call, so that one table can hold rows for readers with different return
// types.
enum class Op { Int, Long, ULong, Float, Bool };

struct ValueCase {
    const char* name;
    Op op;
    std::string token;
    std::string expected; // the value as text, or the error message without its position
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

// Floats go through std::to_string, which prints six decimals, so 7.5 is expected as "7.500000".
std::string readValue(CStructuredDataText& r, Op op)
{
    switch (op) {
    case Op::Int:
        return std::to_string(r.readInt());
    case Op::Long:
        return std::to_string(r.readLong());
    case Op::ULong:
        return std::to_string(r.readULong());
    case Op::Float:
        return std::to_string(r.readFloat());
    case Op::Bool:
        return r.readBool() ? "true" : "false";
    }
    // The switch returns for each listed Op; this line gives the function a result for a value
    // outside the enumeration.
    return {};
}

class ValueTable : public testing::TestWithParam<ValueCase> {};

// Each value is followed by "next"; a value error is reported after that token (column 6 past the
// value), because the value was consumed and the next token read before the conversion.
TEST_P(ValueTable, ConvertsTheLeadingNumberOrReportsTheError)
{
    const ValueCase& c = GetParam();
    // The extra word shows that a reader consumes exactly one token, even when it converts just
    // the front of it, as with "12abc".
    const std::string text = c.token + " next";
    CStructuredDataText r;
    r.open(text.data(), text.size());
    std::string got;
    try {
        got = readValue(r, c.op);
        EXPECT_EQ(r.token(), "next");
    } catch (const CStructuredDataText::exception& e) {
        got = e.what();
        // With "abc" the text is "abc next", 8 characters long, so the error is expected at column
        // 9, the end of the text.
        const std::string position = "File \"<memory>\", line 1, column " + std::to_string(text.size() + 1) + " - ";
        EXPECT_EQ(got.substr(0, position.size()), position);
        // The position has been checked by itself, so the rows of the table can list the bare
        // message.
        got = got.substr(position.size());
    }
    EXPECT_EQ(got, c.expected);
}

// Int and Long accept decimal, octal and hexadecimal, while ULong is decimal and so stops at the x
// of "0x10" and gives 0. A hexadecimal Int may fill 32 bits, so 0xFFFFFFFF becomes -1, but a
// larger number is clamped to 2147483647. An unsigned "-1" wraps to 4294967295. Numbers may have
// trailing characters, whereas a boolean has to match the whole word, in either case.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueTable,
    testing::Values(
        ValueCase{"Decimal", Op::Int, "-42", "-42"}, ValueCase{"Hexadecimal", Op::Int, "0x1F", "31"},
        ValueCase{"Octal", Op::Int, "010", "8"}, ValueCase{"PlusSign", Op::Int, "+7", "7"},
        ValueCase{"Zero", Op::Int, "0", "0"}, ValueCase{"QuotedNumber", Op::Int, "\"12\"", "12"},
        ValueCase{"IntMaximum", Op::Int, "2147483647", "2147483647"},
        ValueCase{"IntMinimum", Op::Int, "-2147483648", "-2147483648"},
        ValueCase{"HexUsesAll32Bits", Op::Int, "0xFFFFFFFF", "-1"},
        ValueCase{"LeadingNumberOfAWord", Op::Int, "12abc", "12"},
        ValueCase{"FractionGivesItsWholePart", Op::Int, "7.5", "7"},
        ValueCase{"DecimalPastTheRangeIsClamped", Op::Int, "2147483648", "2147483647"},
        ValueCase{"NegativePastTheRangeIsClamped", Op::Int, "-2147483649", "-2147483648"},
        ValueCase{"HexPast32BitsIsClamped", Op::Int, "0x100000001", "2147483647"},
        ValueCase{"HugeDecimal", Op::Int, "-99999999999999999999999", "-2147483648"},
        ValueCase{"SignWithoutDigits", Op::Int, "-x", "Integer expected"},
        ValueCase{"BareHexPrefixIsZero", Op::Int, "0x", "0"}, ValueCase{"EightEndsAnOctalNumber", Op::Int, "08", "0"},
        ValueCase{"EmptyString", Op::Int, "\"\"", "Integer expected"},
        ValueCase{"EmbeddedZeroByteEndsTheNumber", Op::Int, "\"1\\02\"", "1"},
        ValueCase{"Word", Op::Int, "abc", "Integer expected"}, ValueCase{"Long", Op::Long, "-0x10", "-16"},
        ValueCase{"LongWord", Op::Long, "x5", "Long expected"}, ValueCase{"LongLeadingNumber", Op::Long, "5x", "5"},
        ValueCase{"UnsignedMaximum", Op::ULong, "4294967295", "4294967295"},
        ValueCase{"UnsignedPlus", Op::ULong, "+3", "3"}, ValueCase{"UnsignedMinusWraps", Op::ULong, "-1", "4294967295"},
        ValueCase{"UnsignedPast32BitsIsClamped", Op::ULong, "99999999999999999999", "4294967295"},
        ValueCase{"UnsignedIsDecimal", Op::ULong, "0x10", "0"},
        ValueCase{"UnsignedLeadingNumber", Op::ULong, "12abc", "12"}, ValueCase{"Float", Op::Float, "7.5", "7.500000"},
        ValueCase{"FloatExponent", Op::Float, "-1e3", "-1000.000000"},
        ValueCase{"UnsignedWord", Op::ULong, "abc", "Unsigned long expected"},
        ValueCase{"UnsignedEmpty", Op::ULong, "\"\"", "Unsigned long expected"},
        ValueCase{"FloatLeadingNumber", Op::Float, "12abc", "12.000000"},
        ValueCase{"FloatWord", Op::Float, "abc", "Float expected"},
        ValueCase{"FloatEmpty", Op::Float, "\"\"", "Float expected"}, ValueCase{"BoolUpper", Op::Bool, "TRUE", "true"},
        ValueCase{"BoolMixed", Op::Bool, "False", "false"}, ValueCase{"BoolYes", Op::Bool, "yes", "Boolean expected"},
        ValueCase{"BoolDigit", Op::Bool, "1", "Boolean expected"},
        ValueCase{"BoolPrefix", Op::Bool, "truex", "Boolean expected"}),
    Tk3D::Testing::CaseName());

TEST(ValueReaders, ReadingPastTheEndOrIntoASectionFails)
{
    // Empty text fails at column 1, as nothing was read. In the other two the reader stands just
    // behind its first token, hence column 2.
    EXPECT_EQ(Testing::readTextError("", [](auto& r) { r.readInt(); }),
              "File \"<memory>\", line 1, column 1 - Attempt to read element past the end of text");
    EXPECT_EQ(Testing::readTextError("{ 1 }", [](auto& r) { r.readInt(); }),
              "File \"<memory>\", line 1, column 2 - Opening section while data is expected");
    EXPECT_EQ(Testing::readTextError("s { 1 }", [](auto& r) { r.beginSection(); }),
              "File \"<memory>\", line 1, column 2 - Section is expected");
}

} // namespace
} // namespace Tk3D
