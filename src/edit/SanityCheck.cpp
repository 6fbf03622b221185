/*
 * Turns a set of warning bits into the findings to show, driven by a table that ties each bit to
 * its message keys and root icon. BuildWarningList walks that table from top to bottom and keeps
 * the rows whose bit is set, so row order alone decides the order of the result.
 */
#include "edit/SanityCheck.h"

#include "core/MessageCatalogue.h"

namespace fw {

namespace {

struct TRule {
    TWarningFlags Bit;
    const char* RootKey;
    int RootIcon;
    std::vector<const char*> ChildKeys;
};

// The order of the list; several bits share default texts, and a language file may give each key
// a text of its own.
const std::vector<TRule>& Rules()
{
    // Built once, on the first call, and shared by later ones. It holds keys rather than texts, so
    // the texts are looked up again for each list.
    static const std::vector<TRule> rules = {
        {TWarningFlags::LeadingBFrames, "WarnUser21", SanityIconError, {"WarnUser21a", "WarnUser21b", "WarnUser21c"}},
        {TWarningFlags::ShortGop, "WarnUser15", SanityIconError, {"WarnUser15a", "WarnUser15b", "WarnUser15c", "WarnUser15d"}},
        {TWarningFlags::LongGop, "WarnUser14", SanityIconError, {"WarnUser14a", "WarnUser14b", "WarnUser14c"}},
        {TWarningFlags::OpenGop, "WarnUser10", SanityIconError, {"WarnUser10a", "WarnUser10b", "WarnUser10c"}},
        {TWarningFlags::Progressive, "WarnUser16", SanityIconError, {"WarnUser16a", "WarnUser16b"}},
        {TWarningFlags::AspectRatio, "WarnUser11", SanityIconWarning, {"WarnUser11a", "WarnUser11b", "WarnUser11c"}},
        {TWarningFlags::FrameRate, "WarnUser13", SanityIconWarning, {"WarnUser13a", "WarnUser13b", "WarnUser13c"}},
        {TWarningFlags::FieldOrder, "WarnUser17", SanityIconWarning, {"WarnUser17a", "WarnUser17b", "WarnUser17c"}},
        {TWarningFlags::PictureSize, "WarnUser18", SanityIconWarning, {"WarnUser18a", "WarnUser18b", "WarnUser18c"}},
        {TWarningFlags::VbvBufferSize, "WarnUser19", SanityIconWarning, {"WarnUser19a", "WarnUser19b"}},
    };
    return rules;
}

} // namespace

// With no bit set the list is empty, and a set bit that has no row in the table is passed over.
std::vector<TSanityFinding> BuildWarningList(TWarningFlags warningFlags, int shortGopCount, int longGopCount)
{
    std::vector<TSanityFinding> list;
    for (const TRule& rule : Rules()) {
        if (!HasWarning(warningFlags, rule.Bit))
            continue;
        TSanityFinding f;
        f.Bit = rule.Bit;
        f.Root = {rule.RootKey, Msg(rule.RootKey), rule.RootIcon};
        // Only these two bits use the counts: a shortGopCount of 3 ends the root text in " - 3
        // GOPs", while Key stays the bare message key.
        if (rule.Bit == TWarningFlags::ShortGop)
            f.Root.Text += " - " + std::to_string(shortGopCount) + " GOPs";
        else if (rule.Bit == TWarningFlags::LongGop)
            f.Root.Text += " - " + std::to_string(longGopCount) + " GOPs";
        for (size_t i = 0; i < rule.ChildKeys.size(); ++i) {
            // Three children get the icons 3, 3 and 2.
            const bool last = i + 1 == rule.ChildKeys.size();
            f.Children.push_back({rule.ChildKeys[i], Msg(rule.ChildKeys[i]), last ? SanityIconLastNote : SanityIconNote});
        }
        list.push_back(std::move(f));
    }
    return list;
}

} // namespace fw
