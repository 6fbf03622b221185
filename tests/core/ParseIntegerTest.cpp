// The integer parser and the forms each reader took before it (std::stoll with the whole text
// used, strtoll with base 0, the plain digits of the project and chapter files).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/ParseInteger.h"

using namespace fw;

namespace {

using TResult = std::optional<int64_t>;

// What the readers did before: std::stoll (as std::stoi, in a wider type) with the whole text used.
TResult OldStoll(const std::string& text)
{
    // stoll throws both when there is no number and when it does not fit; either way the result is
    // nullopt.
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used, 10);
        // used counts leading spaces and the sign too, so it equals the size only when nothing
        // follows the number: "  42" uses 4 of 4, "42 " uses 2 of 3.
        return used == text.size() ? TResult(v) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// strtoll with base 0, the whole text used and no range error.
TResult OldStrtolBase0(const std::string& text)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would look
    // like a range error.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    // Empty text needs its own test: end then points at the terminator and the value is 0, which
    // would pass as a number. For " " nothing is converted, end stays at the space and *end
    // refuses it.
    if (text.empty() || *end || errno)
        return std::nullopt;
    return v;
}

constexpr int64_t Max = std::numeric_limits<int64_t>::max();
constexpr int64_t Min = std::numeric_limits<int64_t>::min();

} // namespace

TEST(ParseInteger, FormsAsTheOldReadersTookThem)
{
    const TResult no = std::nullopt;
    // One text with the result expected under each set of forms. "010" shows the difference: 10 in
    // the two decimal columns, 8 in base0, where the leading 0 means octal.
    struct Case {
        const char* text;
        TResult plain;    // TIntegerForms{}
        TResult stoi;     // CDecimalForms
        TResult base0;    // CAnyBaseForms
    };
    const Case cases[] = {
        {"42", 42, 42, 42},
        {"-42", -42, -42, -42},
        {"0", 0, 0, 0},
        {"-0", 0, 0, 0},
        {"+42", no, 42, 42},
        {"  42", no, 42, 42},
        {"\t\r\n\v\f7", no, 7, 7},
        {" -7", no, -7, -7},
        {"42 ", no, no, no},
        {"4 2", no, no, no},
        {"42abc", no, no, no},
        {"- 5", no, no, no},
        {"+-5", no, no, no},
        {"--5", no, no, no},
        {"", no, no, no},
        {" ", no, no, no},
        {"-", no, no, no},
        {"+", no, no, no},
        {"1e3", no, no, no},
        {"1.0", no, no, no},
        {"0x1F", no, no, 31},
        {"0X1f", no, no, 31},
        {"-0x10", no, no, -16},
        {" +0x10", no, no, 16},
        {"0x", no, no, no},
        {"0xg", no, no, no},
        {"010", 10, 10, 8},
        {"08", 8, 8, no},
        {"007", 7, 7, 7},
        {"9223372036854775807", Max, Max, Max},
        {"-9223372036854775808", Min, Min, Min},
        {"9223372036854775808", no, no, no},
        {"-9223372036854775809", no, no, no},
        {"99999999999999999999", no, no, no},
        {"0x7FFFFFFFFFFFFFFF", no, no, Max},
        {"0x8000000000000000", no, no, no},
    };
    // The last two checks run the old readers on the same text, so a wrong entry in the stoi or
    // base0 column fails there as well.
    for (const Case& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.plain) << '"' << c.text << "\" plain";
        EXPECT_EQ(ParseInteger(c.text, CDecimalForms), c.stoi) << '"' << c.text << "\" as stoi took it";
        EXPECT_EQ(ParseInteger(c.text, CAnyBaseForms), c.base0) << '"' << c.text << "\" as strtol base 0 took it";
        // The table is the old readers' own behaviour.
        EXPECT_EQ(OldStoll(c.text), c.stoi) << '"' << c.text << "\" std::stoll";
        EXPECT_EQ(OldStrtolBase0(c.text), c.base0) << '"' << c.text << "\" strtoll";
    }
}

TEST(ParseInteger, TrailingTextRangesAndInt32)
{
    // With only the third flag set, parsing stops at the first character that is not part of the
    // number: "12-34" gives 12. The text must still begin with a number, so "x12" is refused.
    const TIntegerForms trailing{false, false, true, false};
    EXPECT_EQ(ParseInteger("12-34", trailing), 12);
    EXPECT_EQ(ParseInteger("12", trailing), 12);
    EXPECT_EQ(ParseInteger("x12", trailing), std::nullopt);

    // Both bounds are inclusive, and a number outside them is refused, not clamped: 100 gives
    // nullopt, not 99.
    EXPECT_EQ(ParseInteger("99", 0, 99), 99);
    EXPECT_EQ(ParseInteger("100", 0, 99), std::nullopt);
    EXPECT_EQ(ParseInteger("-1", 0, 99), std::nullopt);
    EXPECT_EQ(ParseInteger("+5", 0, 99, CDecimalForms), 5);

    // The two ends of int32_t are accepted and the numbers one beyond them refused, although those
    // fit the 64-bit result of ParseInteger.
    EXPECT_EQ(ParseInt32("2147483647"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ParseInt32("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
    EXPECT_EQ(ParseInt32("-2147483649"), std::nullopt);
    EXPECT_EQ(ParseInt32(" +12", CDecimalForms), 12);
}
