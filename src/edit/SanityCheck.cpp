/*
 * Turns a set of warning bits into a list of findings with texts ready to show. A fixed table ties
 * each bit to its message keys and icon, and BuildWarningList walks that table, so the table alone
 * decides which bits are known and in what order they appear.
 */
#include "edit/SanityCheck.h"

#include "core/MessageCatalogue.h"

namespace fw {

namespace {

// One row of the table. The keys are string literals, so the pointers stay valid for the whole
// program.
struct TRule {
    uint32_t Bit;
    const char* RootKey;
    int RootIcon;
    std::vector<const char*> ChildKeys;
};

// The order of the list; several bits share default texts, and a language file may give each key
// a text of its own.
const std::vector<TRule>& Rules()
{
    // Built once, on the first call. Rows with the error icon come before the warnings; the bit
    // values play no part in the order.
    static const std::vector<TRule> rules = {
        {0x200, "WarnUser21", SanityIconError, {"WarnUser21a", "WarnUser21b", "WarnUser21c"}},
        {0x10, "WarnUser15", SanityIconError, {"WarnUser15a", "WarnUser15b", "WarnUser15c", "WarnUser15d"}},
        {0x8, "WarnUser14", SanityIconError, {"WarnUser14a", "WarnUser14b", "WarnUser14c"}},
        {0x400, "WarnUser10", SanityIconError, {"WarnUser10a", "WarnUser10b", "WarnUser10c"}},
        {0x80, "WarnUser16", SanityIconError, {"WarnUser16a", "WarnUser16b"}},
        {0x1, "WarnUser11", SanityIconWarning, {"WarnUser11a", "WarnUser11b", "WarnUser11c"}},
        {0x4, "WarnUser13", SanityIconWarning, {"WarnUser13a", "WarnUser13b", "WarnUser13c"}},
        {0x20, "WarnUser17", SanityIconWarning, {"WarnUser17a", "WarnUser17b", "WarnUser17c"}},
        {0x40, "WarnUser18", SanityIconWarning, {"WarnUser18a", "WarnUser18b", "WarnUser18c"}},
        {0x100, "WarnUser19", SanityIconWarning, {"WarnUser19a", "WarnUser19b"}},
    };
    return rules;
}

} // namespace

// Bits without a row are ignored, and flags of 0 give an empty list.
std::vector<TSanityFinding> BuildWarningList(uint32_t warningFlags, int shortGopCount, int longGopCount)
{
    std::vector<TSanityFinding> list;
    for (const TRule& rule : Rules()) {
        if ((warningFlags & rule.Bit) == 0)
            continue;
        TSanityFinding f;
        f.Bit = rule.Bit;
        f.Root = {rule.RootKey, Msg(rule.RootKey), rule.RootIcon};
        // These two roots get their count appended: with shortGopCount 3, bit 0x10 ends in " - 3
        // GOPs".
        if (rule.Bit == 0x10)
            f.Root.Text += " - " + std::to_string(shortGopCount) + " GOPs";
        else if (rule.Bit == 0x8)
            f.Root.Text += " - " + std::to_string(longGopCount) + " GOPs";
        for (size_t i = 0; i < rule.ChildKeys.size(); ++i) {
            // The last child has its own icon, so a key added at the end of a row takes it over.
            const bool last = i + 1 == rule.ChildKeys.size();
            f.Children.push_back({rule.ChildKeys[i], Msg(rule.ChildKeys[i]), last ? SanityIconLastNote : SanityIconNote});
        }
        list.push_back(std::move(f));
    }
    return list;
}

} // namespace fw
