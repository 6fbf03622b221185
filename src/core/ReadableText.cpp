/*
 * Builds a printable copy of the input in one pass: line breaks and tabs are folded, plain ASCII
 * and whole UTF-8 sequences are copied, and other bytes are escaped. Trimming and the length limit
 * come last, on the finished text, so an escaped byte counts as the four characters it is shown
 * as.
 */
#include "core/ReadableText.h"

#include <cstdint>
#include <cstdio>

namespace fw {

namespace {

// The length of the UTF-8 sequence at text[at], 0 when the bytes there are not one.
size_t Utf8Length(const std::string& text, size_t at)
{
    const auto b = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t c = b(at);
    size_t n = 0;
    uint32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (at + n > text.size())
        return 0;
    // Keeps the payload bits of the lead byte: for n = 2 the mask is 0x7F >> 2 = 0x1F, for n = 4
    // it is 0x07.
    uint32_t value = c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((b(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (b(at + i) & 0x3F);
    }
    // Refuses overlong forms, surrogates and values beyond Unicode: E0 80 80 passes the bit checks
    // but gives 0, below the 0x800 a three-byte form must reach.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string ReadableLine(const std::string& text, size_t maxLength)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == '\r' || c == '\n') {
            // The break and the indent of the next line.
            while (i < text.size() && (text[i] == '\r' || text[i] == '\n' || text[i] == ' ' || text[i] == '\t'))
                ++i;
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            // Breaks at the very start or end add nothing; i is already past them, so the loop
            // still advances.
            if (out.empty() || i == text.size())
                continue;
            const char last = out.back();
            if (last != '.' && last != ':' && last != '!' && last != '?' && last != ';' && last != ',')
                out += '.';
            out += ' ';
            continue;
        }
        if (c == '\t') {
            if (out.empty() || out.back() != ' ')
                out += ' ';
            ++i;
            continue;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // When no sequence begins here, only this one byte is escaped, and the next is judged
        // afresh.
        if (const size_t n = c >= 0x80 ? Utf8Length(text, i) : 0) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
        ++i;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (out.size() > maxLength) {
        // The dots come on top of the limit, so the result can be maxLength + 3 bytes long.
        size_t cut = maxLength;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<uint8_t>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
        out += "...";
    }
    return out;
}

} // namespace fw
