/*
 * Checks how a set of warning bits becomes a list of findings about an MPEG-2 stream.
 * WarningFlagsFromBits turns a bit mask into flags, and BuildWarningList combines these with two
 * GOP counts into findings in a fixed order, each a root line with child lines below it. The tests
 * compare keys, texts and icons. The texts also depend on the current language file, which is
 * state outside the list, so the last test sets it and changes it back.
 */
#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"
#include "core/Messages.h"
#include "edit/SanityCheck.h"

using namespace fw;

namespace {

// Keeps the order of the list, so one comparison checks both which rules fired and in what
// sequence.
std::vector<std::string> RootKeys(const std::vector<TSanityFinding>& list)
{
    std::vector<std::string> keys;
    for (const auto& f : list)
        keys.push_back(f.Root.Key);
    return keys;
}

} // namespace

TEST(SanityCheck, FindingsInTheirFixedOrder)
{
    EXPECT_TRUE(BuildWarningList(WarningFlagsFromBits(0), 3, 4).empty());
    // 0x7FD sets bit 0 and bits 2 to 10, ten in all, and ten keys come back. They do not follow
    // the bits: 0x400 gives WarnUser10 in fourth place, while the lower 0x100 gives WarnUser19 at
    // the end.
    const auto all = BuildWarningList(WarningFlagsFromBits(0x7FD), 3, 4);
    EXPECT_EQ(RootKeys(all), (std::vector<std::string>{"WarnUser21", "WarnUser15", "WarnUser14", "WarnUser10",
                                                       "WarnUser16", "WarnUser11", "WarnUser13", "WarnUser17",
                                                       "WarnUser18", "WarnUser19"}));
    // Bits without a rule (0x2, 0x800) list nothing.
    EXPECT_TRUE(BuildWarningList(WarningFlagsFromBits(0x802), 0, 0).empty());
    // Short GOPs come before open GOPs.
    EXPECT_EQ(RootKeys(BuildWarningList(WarningFlagsFromBits(0x410), 0, 0)), (std::vector<std::string>{"WarnUser15", "WarnUser10"}));
}

TEST(SanityCheck, TextsIconsAndCounts)
{
    // The first count (0) belongs to the short GOPs, the second (7) to the GOPs over the maximum.
    // A count of zero is still written into the text.
    const auto list = BuildWarningList(WarningFlagsFromBits(0x10 | 0x8 | 0x400 | 0x1 | 0x100), 0, 7);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].Root.Text, "Warning: Short GOPs present - 0 GOPs");
    EXPECT_EQ(list[0].Root.Icon, 0);
    ASSERT_EQ(list[0].Children.size(), 4u);
    EXPECT_EQ(list[0].Children[1].Text, "GOPS min 11 PAL");
    EXPECT_EQ(list[1].Root.Text, "Error: GOP Length exceeds maximum - 7 GOPs");
    EXPECT_EQ(list[2].Root.Text, "Open GOPs");
    EXPECT_EQ(list[2].Children.size(), 3u);
    EXPECT_EQ(list[3].Root.Text, "Incorrect Aspect Ratio");
    EXPECT_EQ(list[3].Root.Icon, 1);
    EXPECT_EQ(list[4].Root.Text, "VBV buffer size is not 112 (224 KB), the DVD value");
    EXPECT_EQ(list[4].Children.back().Text, "Remedy: Re-encode with a VBV buffer size of 112");
    for (const auto& f : list) {
        for (size_t i = 0; i < f.Children.size(); ++i)
            EXPECT_EQ(f.Children[i].Icon, i + 1 == f.Children.size() ? 2 : 3) << f.Root.Key << " child " << i;
    }
}

// Each finding's own text names what is wrong and the value a DVD needs; no two findings read
// the same.
TEST(SanityCheck, EachFindingNamesItsOwnRule)
{
    const struct {
        uint32_t Bit;
        std::vector<std::string> Words;
    } cases[] = {
        {0x200, {"B pictures", "closed"}},
        {0x8, {"GOP Length", "15", "18"}},
        {0x80, {"Progressive", "progressive_sequence 0"}},
        {0x20, {"field order", "top field first", "bottom field first"}},
        {0x40, {"Picture size", "720x576", "720x480"}},
        {0x100, {"VBV", "112"}},
    };
    std::set<std::string> roots;
    for (const auto& c : cases) {
        const auto list = BuildWarningList(WarningFlagsFromBits(c.Bit), 0, 0);
        ASSERT_EQ(list.size(), 1u);
        std::string all = list[0].Root.Text;
        for (const auto& child : list[0].Children)
            all += "\n" + child.Text;
        for (const auto& word : c.Words)
            EXPECT_NE(all.find(word), std::string::npos) << std::hex << c.Bit << ": " << all;
        // The second member of insert's result is false for a text already in the set, so two
        // rules sharing a root text fail here.
        EXPECT_TRUE(roots.insert(list[0].Root.Text).second) << list[0].Root.Text;
    }
    // The counts are 0 and 0 as in the loop, so its six texts come back unchanged and only four
    // new ones join them, making ten.
    for (const auto& f : BuildWarningList(WarningFlagsFromBits(0x7FD), 0, 0))
        roots.insert(f.Root.Text);
    EXPECT_EQ(roots.size(), 10u);
}

TEST(SanityCheck, EachKeyCanHaveItsOwnText)
{
    fwtest::TTempDir dir;
    const std::string file = dir.Path("Test.lng");
    // The lower-case warnuser15 still has to be found, and the GOP count is appended to the
    // translated text.
    const std::string text = "[Messages]\r\nWarnUser19=VBV-Puffer falsch\r\nwarnuser15=Kurze GOPs\r\nWarnUser19b=\r\n";
    fwtest::WriteFile(file, fwtest::Bytes(text.begin(), text.end()));
    SetCurrentLanguageFile(file);
    const auto list = BuildWarningList(WarningFlagsFromBits(0x10 | 0x100), 2, 0);
    // The list already holds finished texts. Changing the language back before ASSERT_EQ matters,
    // because a failed ASSERT leaves the test at once and later tests would read this file's
    // texts.
    SetCurrentLanguageFile("");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Root.Text, "Kurze GOPs - 2 GOPs");
    EXPECT_EQ(list[1].Root.Text, "VBV-Puffer falsch");
    EXPECT_EQ(list[1].Children[0].Text, "Edits not recommended");
    EXPECT_EQ(list[1].Children[1].Text, "");
}
