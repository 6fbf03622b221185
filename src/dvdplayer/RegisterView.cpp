/*
 * Turns raw SPRM and GPRM values and user-operation flags into display texts, row marks and log
 * lines. TRegisterView::Read compares new values with those last shown, rewrites the cells that
 * differ through SprmText or GprmText, and returns the log lines. NoteWrites copies the debugger's
 * record of writes, and Mark combines it with the changes Read has seen to pick a row's state.
 * Both register sets share one row index there: GPRMs first, SPRMs from GprmCount on. TUserOpsView
 * works apart from this and rebuilds its row states on each Show.
 */
#include "dvdplayer/RegisterView.h"

#include "dvdplayer/DvdDebugger.h"

#include <cctype>
#include <cstdio>

namespace fw::dvd {

namespace {

// Start values for the shown copies, so that the first Read after Reset finds an ordinary value, 0
// included, different and fills its cell.
constexpr uint16_t SprmNotShown = 0xFFFF;
constexpr uint16_t GprmNotShown = 0xFFFE;
constexpr int KaraokeRow = 11;
constexpr int LastLoggedSprm = 20;

// Rating systems by the 16-bit country value of SPRM 12.
enum TRatingSystem : uint16_t { RatingMpaa1 = 0x5355, RatingMpaa2 = 0x4143, RatingBbfc = 0x4742, RatingOflc = 0x7561 };
constexpr uint16_t RatingDisabled = 15;

bool IsLetter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Two blanks and the two bytes in double quotes when both are letters; else empty.
std::string Letters(uint16_t v)
{
    const int hi = v >> 8, lo = v & 0xFF;
    if (!IsLetter(hi) || !IsLetter(lo))
        return "";
    return std::string("  \"") + char(hi) + char(lo) + "\"";
}

// Both arguments are long, so formats need the l length modifier; a format with one conversion
// ignores b.
std::string Printf(const char* fmt, long a, long b = 0)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

} // namespace

const char* TRegisterView::SprmName(int i)
{
    static const char* names[SprmCount] = {
        "Menu Language", "Current Audio Stream", "Current Subtitle Stream", "Current Angle Stream",
        "Current Title Number", "VTS Title Sequence Number", "Current PGC Number", "Current Chapter Number",
        "Current Button Number", "Navigation Timer Seconds", "Timer Target PGC Number", "Player Audio Karaoke",
        "Country Code Parental", "Parental Level of Player", "Player Video Configuration",
        "Player Audio Configuration", "Audio Initial Language", "Audio Initial Extension",
        "Subtitle Initial Language", "Subtitle Initial Extension", "Player Region Code", "Reserved", "Reserved",
        "Reserved for extended play"};
    return i >= 0 && i < SprmCount ? names[i] : "";
}

std::string TRegisterView::GprmName(int i)
{
    switch (i) {
    case 11: return "Return Menu Node";
    case 12: return "Temporary Variable";
    case 13: return "Playlist Item";
    case 14: return "Counter/Random List Item";
    case 15: return "Return Menu Number";
    default: return "GPRM" + std::to_string(i);
    }
}

// 0x656E gives 0x656e, a dash and "en" in quotes; when the bytes are not both letters, the text
// ends after the dash.
std::string TRegisterView::LanguageCodeText(uint16_t v)
{
    if (v == 0xFFFF)
        return "Unknown";
    return Printf("0x%4.4lx - ", v) + Letters(v);
}

std::string TRegisterView::RatingText(uint16_t level, uint16_t sprm12)
{
    static const char* mpaa[] = {nullptr, "G", "G", "PG", "PG-13", "PG-13", "R", "NC-17", "X"};
    static const char* bbfc[] = {nullptr, "Uc", "U", "PG", "12", "12A", "15", "18", "R18"};
    static const char* oflc[] = {nullptr, "G", "G", "G", "PG", "M", "MA", "R", "X", "RC", "RC", "RC", "RC", "RC", "RC"};
    const char* const* table = nullptr;
    int entries = 0;
    std::string system;
    // The country picks the table before the level is looked at, so under an unlisted country even
    // level 15 reads "Unknown Classification". entries must match the length of its table, as the
    // pointer does not carry it.
    switch (sprm12) {
    case RatingMpaa1:
    case RatingMpaa2: table = mpaa; entries = 9; system = "MPAA"; break;
    case RatingBbfc: table = bbfc; entries = 9; system = "BBFC"; break;
    case RatingOflc: table = oflc; entries = 15; system = "OFLC"; break;
    default: return "Unknown Classification";
    }
    const int l = level & 0xFF;
    if (l == RatingDisabled)
        return "Disabled";
    // Entry 0 is null in all three tables and must not reach the string concatenation. Level 4
    // under MPAA gives MPAA Rating "PG-13".
    if (l >= entries || table[l] == nullptr)
        return "Unknown Rating";
    return system + " Rating \"" + table[l] + "\"";
}

std::string TRegisterView::SprmText(int i, uint16_t v, uint16_t sprm12)
{
    const int low = v & 0xFF;
    switch (i) {
    case 0: case 12: case 16: case 18:
        return LanguageCodeText(v);
    case 1:
        return Printf("%ld (Stream %ld)", v, v + 1);
    case 2: {
        // Values above 63 mean the display is on, with the stream 64 lower: 65 gives "1 (Stream 2)
        // - On", 1 gives "1 (Stream 2) - Off", and 62 gives "Not set (62)".
        const bool on = v > 63;
        long s = on ? v - 64 : v;
        if (s >= 33 && s <= 62)
            return Printf("Not set (%ld)", s);
        if (s == 63)
            return "Forced";
        return Printf(on ? "%ld (Stream %ld) - On" : "%ld (Stream %ld) - Off", s, s + 1);
    }
    case 3: case 4: case 5: case 6: case 7: case 10:
        return std::to_string(v);
    case 8:
        return Printf("%ld (0x%4.4lx)", v >> 10, v);
    case 9:
        return Printf("%ld Seconds", v);
    case 11:
        return "Not Applicable";
    case 13:
        return Printf("(%ld) - ", v) + RatingText(v, sprm12);
    case 14:
        if ((v & 0x0F00) == 0)
            return "Normal or Widescreen";
        if ((v & 0x0C00) == 0x0C00)
            return "16:9";
        if (v & 0x0100)
            return "Pan-Scan";
        return "Letterbox";
    case 15: {
        std::string s;
        if (v & 0x4000) s += "AC3 ";
        if (v & 0x1000) s += "MPEG ";
        if (v & 0x0800) s += "DTS ";
        if (v & 0x0400) s += "SDDS";
        return s;
    }
    case 17:
        switch (low) {
        case 0: return "Not Specified";
        case 1: return "Normal Captions";
        case 2: return "Audio for Visually-Impaired";
        case 3: return "Directors Comments 1";
        case 4: return "Directors Comments 2";
        default: return "Reserved";
        }
    case 19:
        switch (low) {
        case 0: return "Not Specified";
        case 1: return "Normal Size Captions";
        case 2: return "Bigger Size Captions";
        case 3: return "Captions for Children";
        case 5: return "Normal Size Closed Captions";
        case 6: return "Bigger Size Closed Captions";
        case 7: return "Closed Captions for Children";
        case 9: return "Forced Captions";
        case 13: return "Normal Size Directors";
        case 14: return "Bigger Size Directors";
        case 15: return "Directors for Children";
        default: return "Reserved";
        }
    case 20: {
        // Bit 7 is left out of this test, so 0x7F and 0xFF both count as all regions. Below, bit b
        // stands for region b + 1: 0x05 lists 1 and 3.
        if ((v & 0x7F) == 0x7F)
            return "All Regions";
        if (v == 0)
            return "Unknown";
        static const char* regions[] = {"1 ", "2 ", "3 ", "4 ", "5 ", "6 ", "7 ", "8"};
        std::string s;
        for (int b = 0; b < 8; ++b) {
            if (v & (1 << b))
                s += regions[b];
        }
        return s;
    }
    default:
        return Printf("%4.4lx", v);
    }
}

std::string TRegisterView::GprmText(uint16_t v)
{
    std::string q = Letters(v);
    // A value with its low ten bits clear is shown as a button number from the upper six bits, the
    // layout SPRM 8 uses: 0x0C00 gives Btn 3. Zero is excluded, so an empty register names no
    // button.
    if (q.empty() && v != 0 && (v & 0x3FF) == 0)
        q = " Btn " + std::to_string(v >> 10);
    char buf[64];
    std::snprintf(buf, sizeof buf, "0x%4.4x   (%u)", unsigned(v), unsigned(v));
    return buf + q;
}

TRegisterView::TRegisterView()
{
    Reset();
    // Read skips this cell and Reset leaves the cells alone, so the text set here stays.
    SprmCells[KaraokeRow] = "Not Applicable";
}

void TRegisterView::Reset()
{
    SprmValues.fill(0);
    GprmValues.fill(0);
    SprmShown.fill(SprmNotShown);
    GprmShown.fill(GprmNotShown);
    // Makes the next Read log "initialised to" and mark no row as changed, since its differences
    // come only from the start values above.
    FirstRead = true;
    Touched.fill(false);
    ChangedLast.fill(false);
    WrittenLast.fill(false);
    CommandWritten.fill(false);
    AnyWritten = false;
}

void TRegisterView::NoteWrites(const TDvdDebugger& debugger)
{
    // Mark uses this flag to choose between the debugger's record and Read's comparison, so it is
    // rebuilt from scratch on each call.
    AnyWritten = false;
    for (int r = 0; r < GprmCount + SprmCount; ++r) {
        WrittenLast[size_t(r)] = debugger.WrittenLast(r);
        AnyWritten = AnyWritten || WrittenLast[size_t(r)];
        CommandWritten[size_t(r)] = debugger.WriteCount(r) > 0;
    }
}

// Recorded writes take precedence over value differences, because a command can write the value a
// register already holds, which a comparison cannot see. reg must lie from 0 to GprmCount +
// SprmCount - 1.
TRegisterMark TRegisterView::Mark(int reg) const
{
    const size_t r = size_t(reg);
    if (AnyWritten ? WrittenLast[r] : ChangedLast[r])
        return RegisterLastWritten;
    return Touched[r] || CommandWritten[r] ? RegisterTouched : RegisterUntouched;
}

std::vector<std::string> TRegisterView::Read(const std::array<uint16_t, SprmCount>& sprm,
                                             const std::array<uint16_t, GprmCount>& gprm)
{
    // Stored before any cell is formatted, as row 13 needs the SPRM 12 of this same read to choose
    // its rating system.
    SprmValues = sprm;
    GprmValues = gprm;
    std::vector<std::string> lines;
    // The rows this read changes become the last changed ones, unless it changes none.
    bool changes = false;
    for (int i = 0; i < SprmCount && !changes; ++i)
        changes = sprm[size_t(i)] != SprmShown[size_t(i)];
    for (int i = 0; i < GprmCount && !changes; ++i)
        changes = gprm[size_t(i)] != GprmShown[size_t(i)];
    // Has to run before the loops below overwrite SprmShown and GprmShown, or no difference would
    // be left to find. ChangedLast is replaced here, while Touched only gains rows until Reset.
    if (changes && !FirstRead) {
        for (int i = 0; i < SprmCount; ++i)
            ChangedLast[size_t(GprmCount + i)] = sprm[size_t(i)] != SprmShown[size_t(i)];
        for (int i = 0; i < GprmCount; ++i)
            ChangedLast[size_t(i)] = gprm[size_t(i)] != GprmShown[size_t(i)];
        for (size_t r = 0; r < ChangedLast.size(); ++r)
            Touched[r] = Touched[r] || ChangedLast[r];
    }
    const char* w = FirstRead ? "initialised to" : "set to";
    for (int i = 0; i < SprmCount; ++i) {
        const uint16_t v = SprmValues[i];
        if (v == SprmShown[i])
            continue;
        if (i != KaraokeRow)
            SprmCells[i] = SprmText(i, v, SprmValues[12]);
        // SPRMs above 20 still get their cell and shown value updated, but write no log line.
        if (i <= LastLoggedSprm) {
            // Logs the stream number without the display bit, in step with the cell text: 65 is
            // logged as 1.
            const long logged = (i == 2 && v > 63) ? v - 64 : v;
            char buf[64];
            std::snprintf(buf, sizeof buf, "SPRM-%d %s %ld (", i, w, logged);
            lines.push_back(buf + ("\"" + SprmCells[i] + "\")"));
        }
        SprmShown[i] = v;
    }
    for (int i = 0; i < GprmCount; ++i) {
        const uint16_t v = GprmValues[i];
        if (v == GprmShown[i])
            continue;
        GprmCells[i] = GprmText(v);
        lines.push_back("GPRM-" + std::to_string(i) + " " + w + " " + GprmCells[i]);
        GprmShown[i] = v;
    }
    FirstRead = false;
    return lines;
}

const char* TUserOpsView::RowName(int k)
{
    static const char* names[RowCount] = {
        "Time Play or Search", "Chapter Play or Search", "Title Play", "Stop", "Go Up (Return from submenu)",
        "Time or Chapter Search", "Top PG or Previous PG Search", "Next PG Search", "Forward Scan",
        "Backwards Scan", "Menu Call (Title)", "Menu Call (Root)", "Menu Call (SubPicture)", "Menu Call (Audio)",
        "Menu Call (Angle)", "Menu Call (Chapter)", "Resume", "Button Select or Activate", "Still Off",
        "Pause On", "Audio Stream Change", "Subtitle Stream Change", "Angle Change",
        "Karaoke Presentation Mode Change", "Video Presentation Mode Change"};
    return k >= 0 && k < RowCount ? names[k] : "";
}

void TUserOpsView::Reset(bool playing)
{
    Rows.fill(playing ? UopRowAllowed : UopRowNeutral);
}

std::vector<std::string> TUserOpsView::Show(uint32_t flags)
{
    // Clears prohibitions left from an earlier call, as the loop below only ever sets them.
    Reset(true);
    for (int k = 0; k < RowCount; ++k) {
        // Bit k belongs to row k, so the order of the names in RowName must follow the bits: 0x8
        // prohibits row 3, "Stop".
        if (flags & (1u << k))
            Rows[k] = UopRowProhibited;
    }
    std::vector<std::string> lines;
    if (flags == 0) {
        lines.push_back("All User-Ops are permitted");
        return lines;
    }
    lines.push_back("User-Ops settings changed");
    for (int k = 0; k < RowCount; ++k) {
        if (Rows[k] == UopRowProhibited)
            lines.push_back(std::string(RowName(k)) + ": Prohibited");
    }
    return lines;
}

} // namespace fw::dvd
