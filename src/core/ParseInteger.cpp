/*
 * Reads a number in one pass: optional blanks, sign and base prefix as the forms allow, then the
 * digits through from_chars. The ranged and 32-bit versions call this one and narrow its result,
 * so the syntax is decided in one place.
 */
#include "core/ParseInteger.h"

#include <charconv>
#include <limits>

namespace fw {

namespace {

// A fixed list, because isspace would follow the locale.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<int64_t> ParseInteger(std::string_view text, TIntegerForms forms)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    if (forms.LeadingSpace)
        while (p != end && IsCSpace(*p))
            ++p;
    bool negative = false;
    if (p != end && (*p == '-' || (forms.PlusSign && *p == '+'))) {
        negative = *p == '-';
        ++p;
    }
    int base = 10;
    if (forms.CPrefixes && p != end && *p == '0') {
        // As strtol: "0x" counts as a prefix only before a hexadecimal digit; otherwise the 0 is
        // the number (or the first of its octal digits).
        const bool hexDigitNext = end - p > 2 && (p[1] == 'x' || p[1] == 'X') &&
                                  ((p[2] >= '0' && p[2] <= '9') || (p[2] >= 'a' && p[2] <= 'f') ||
                                   (p[2] >= 'A' && p[2] <= 'F'));
        // "0x1F" skips two characters and reads 1F in base 16, giving 31; "010" is read in base 8
        // and gives 8. In "08" the octal digits stop at the 8, so it is refused unless trailing
        // text is allowed.
        if (hexDigitNext) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    // from_chars takes no sign for an unsigned type: the digits are read as a magnitude.
    uint64_t magnitude = 0;
    // Having no digits, or more than uint64_t holds, sets error. A second sign, as in "--5",
    // counts as no digits.
    const auto [stop, error] = std::from_chars(p, end, magnitude, base);
    if (error != std::errc() || (stop != end && !forms.TrailingText))
        return std::nullopt;
    constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        // The negative range reaches one further, to a magnitude of 9223372036854775808. That
        // value does not fit int64_t before negation, so it is returned as min() directly.
        if (magnitude > maxPositive + 1)
            return std::nullopt;
        return magnitude == maxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                             : -static_cast<int64_t>(magnitude);
    }
    if (magnitude > maxPositive)
        return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

std::optional<int64_t> ParseInteger(std::string_view text, int64_t lo, int64_t hi, TIntegerForms forms)
{
    const std::optional<int64_t> v = ParseInteger(text, forms);
    if (!v || *v < lo || *v > hi)
        return std::nullopt;
    return v;
}

std::optional<int32_t> ParseInt32(std::string_view text, TIntegerForms forms)
{
    const std::optional<int64_t> v =
        ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), forms);
    if (!v)
        return std::nullopt;
    // The range check above makes this cast lossless.
    return static_cast<int32_t>(*v);
}

} // namespace fw
