#pragma once
// Integers read from text a user or a file wrote (settings, INI values, project and chapter files,
// command-line arguments), on std::from_chars: no exceptions, no locale, no allocation. Each
// reader says which forms it takes beyond the plain one, so the forms its files were written in
// keep reading as they did.

#include <cstdint>
#include <optional>
#include <string_view>

namespace fw {

// The plain form is an optional '-' and decimal digits, and nothing else.
struct TIntegerForms {
    bool LeadingSpace = false;   // white space (space, tab, CR, LF, VT, FF) before the sign
    bool PlusSign = false;       // a '+' in place of the '-'
    bool TrailingText = false;   // anything after the digits is ignored
    bool CPrefixes = false;      // "0x"/"0X" before hexadecimal digits, a leading 0 before octal ones
};

// C's forms, the whole text being the number: as strtol (and std::stoi) read with base 10, white
// space and a '+' or '-' before the digits; as strtol reads with base 0, the prefixes as well.
inline constexpr TIntegerForms CDecimalForms{true, true, false, false};
inline constexpr TIntegerForms CAnyBaseForms{true, true, false, true};

// The number text holds; none when text is no number in forms or its value is outside int64_t.
std::optional<int64_t> ParseInteger(std::string_view text, TIntegerForms forms = {});
// The same within [lo, hi]; none outside.
std::optional<int64_t> ParseInteger(std::string_view text, int64_t lo, int64_t hi, TIntegerForms forms = {});
// The same within int32_t.
std::optional<int32_t> ParseInt32(std::string_view text, TIntegerForms forms = {});

} // namespace fw
