/*
 * Puts text on one line: the CR of a CR LF pair goes, LF becomes backslash n, other characters
 * stay.
 */
#include "cli/MarkerOutput.h"

namespace fw::cli {

std::string OneLineText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i] == '\n' ? std::string("\\n") : std::string(1, text[i]);
    }
    return out;
}

} // namespace fw::cli
