#include "dvdplayer/DvdCommandText.h"

#include <cstdio>

#include "dvdplayer/DvdInterpreter.h"

namespace fw::dvd {

namespace {

// Fields of a command as the interpreter reads them: count bits from bit `bit` (0 is the most
// significant) of byte `byte` on.
struct TFields {
    const TDvdCommand& C;
    uint32_t Get(int byte, int bit, int count) const
    {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            const int at = byte * 8 + bit + i;
            v = (v << 1) | ((C.Bytes[size_t(at / 8)] >> (7 - at % 8)) & 1);
        }
        return v;
    }
};

const char* const SprmNames[24] = {"s0",  "audio", "subtitle", "angle", "s4",  "s5",  "s6",  "s7",
                                   "button", "s9", "s10", "s11", "s12", "s13", "s14", "s15",
                                   "s16", "s17", "s18", "s19", "region", "s21", "s22", "s23"};

// An operand byte: bit 7 names a SPRM (low five bits), else a GPRM (low four bits).
std::string Reg(uint32_t code)
{
    if (code & 0x80) {
        const uint32_t i = code & 0x1F;
        return i < 24 ? SprmNames[i] : "s" + std::to_string(i);
    }
    return "g" + std::to_string(code & 0x0F);
}

std::string Gprm(uint32_t n)
{
    return "g" + std::to_string(n & 0x0F);
}

// Sixteen bits at immByte when immediate, else the register of regByte.
std::string RegOrImm(const TFields& f, bool immediate, int immByte, int regByte)
{
    return immediate ? std::to_string(f.Get(immByte, 0, 16)) : Reg(f.Get(regByte, 0, 8));
}

const char* CompareOp(uint32_t op)
{
    static const char* const ops[8] = {"", "&", "==", "!=", ">=", ">", "<=", "<"};
    return ops[op & 7];
}

// "g1 == 2", or "(g1 & 4) != 0" for the bit test; empty when op is 0 (no condition).
std::string Condition(uint32_t op, const std::string& a, const std::string& b)
{
    if (op == 0)
        return "";
    if (op == 1)
        return "(" + a + " & " + b + ") != 0";
    return a + " " + CompareOp(op) + " " + b;
}

// The statements under a condition: "if (c) s" for one statement, "if (c) { s t }" for more.
std::string Guarded(const std::string& condition, const std::string& statements)
{
    if (condition.empty() || statements.empty())
        return statements;
    const bool several = statements.find(';') != statements.rfind(';');
    return "if (" + condition + ") " + (several ? "{ " + statements + " }" : statements);
}

std::string Join(const std::string& a, const std::string& b)
{
    return a.empty() ? b : b.empty() ? a : a + " " + b;
}

std::string ButtonSet(uint32_t button)
{
    return button != 0 ? "button = " + std::to_string(button << 10) + ";" : "";
}

// The sub-instructions of LinkSIns (bits 4..0 of the last byte).
std::string LinkSub(uint32_t sub)
{
    switch (sub) {
    case 0: return "";
    case LinkTopCell: return "jump cell top;";
    case LinkNextCell: return "jump next cell;";
    case LinkPrevCell: return "jump prev cell;";
    case LinkTopProgram: return "jump program top;";
    case LinkNextProgram: return "jump next program;";
    case LinkPrevProgram: return "jump prev program;";
    case LinkTopPgc: return "jump pgc top;";
    case LinkNextPgc: return "jump next pgc;";
    case LinkPrevPgc: return "jump prev pgc;";
    case LinkGoUpPgc: return "jump up pgc;";
    case LinkTailPgc: return "jump pgc tail;";
    case LinkResume: return "resume;";
    default: return "?";
    }
}

// A link sub-instruction with the button it highlights; "?" when it is no link.
std::string LinkSubWithButton(const TFields& f)
{
    return Join(ButtonSet(f.Get(6, 0, 6)), LinkSub(f.Get(7, 3, 5)));
}

// The link instruction of groups 1 to 3 (operation in the low nibble of byte 1); "?" when the
// operation is unknown, "" for none.
std::string Link(const TFields& f)
{
    const uint32_t button = f.Get(6, 0, 6);
    switch (f.Get(1, 4, 4)) {
    case 0: return "";
    case 1: return LinkSubWithButton(f);
    case 4: return "jump pgc " + std::to_string(f.Get(6, 1, 15)) + ";";
    case 5: return Join(ButtonSet(button), "jump chapter " + std::to_string(f.Get(6, 6, 10)) + ";");
    case 6: return Join(ButtonSet(button), "jump program " + std::to_string(f.Get(7, 1, 7)) + ";");
    case 7: return Join(ButtonSet(button), "jump cell " + std::to_string(f.Get(7, 0, 8)) + ";");
    default: return "?";
    }
}

const char* MenuEntry(uint32_t id)
{
    switch (id) {
    case MenuTitle: return "title";
    case MenuRoot: return "root";
    case MenuSubpicture: return "subtitle";
    case MenuAudio: return "audio";
    case MenuAngle: return "angle";
    case MenuChapter: return "ptt";
    default: return nullptr;
    }
}

std::string Entry(uint32_t id)
{
    const char* name = MenuEntry(id);
    return name ? std::string("entry ") + name : "entry " + std::to_string(id);
}

std::string Jump(const TFields& f)
{
    const auto n = [](uint32_t v) { return std::to_string(v); };
    switch (f.Get(1, 4, 4)) {
    case 1: return "exit;";
    case 2: return "jump title " + n(f.Get(5, 1, 7)) + ";";
    case 3: return "jump title " + n(f.Get(5, 1, 7)) + ";";
    case 5: return "jump title " + n(f.Get(5, 1, 7)) + " chapter " + n(f.Get(2, 6, 10)) + ";";
    case 6:
        switch (f.Get(5, 0, 2)) {
        case 0: return "jump fpc;";
        case 1: return "jump vmgm menu " + Entry(f.Get(5, 4, 4)) + ";";
        case 2: {
            const uint32_t set = f.Get(4, 0, 8);
            return (set == 0 ? std::string("jump menu ") : "jump titleset " + n(set) + " menu ") + Entry(f.Get(5, 4, 4)) + ";";
        }
        default: return "jump vmgm menu " + n(f.Get(2, 1, 15)) + ";";
        }
    case 8: {
        std::string s;
        switch (f.Get(5, 0, 2)) {
        case 0: s = "call fpc"; break;
        case 1: s = "call vmgm menu " + Entry(f.Get(5, 4, 4)); break;
        case 2: s = "call menu " + Entry(f.Get(5, 4, 4)); break;
        default: s = "call vmgm menu " + n(f.Get(2, 1, 15)); break;
        }
        if (const uint32_t cell = f.Get(4, 0, 8))
            s += " resume " + n(cell);
        return s + ";";
    }
    default: return "?";
    }
}

// A set operation: "g1 = 5;", "g1 = g1 + g2;", "g1 = random(6);", "swap(g1, g2);".
std::string SetOp(uint32_t op, const std::string& dest, const std::string& source)
{
    switch (op) {
    case 0: return "";
    case 1: return dest + " = " + source + ";";
    case 2: return "swap(" + dest + ", " + source + ");";
    case 3: return dest + " = " + dest + " + " + source + ";";
    case 4: return dest + " = " + dest + " - " + source + ";";
    case 5: return dest + " = " + dest + " * " + source + ";";
    case 6: return dest + " = " + dest + " / " + source + ";";
    case 7: return dest + " = " + dest + " % " + source + ";";
    case 8: return dest + " = random(" + source + ");";
    case 9: return dest + " = " + dest + " & " + source + ";";
    case 10: return dest + " = " + dest + " | " + source + ";";
    case 11: return dest + " = " + dest + " ^ " + source + ";";
    default: return "?";
    }
}

std::string SystemSet(const TFields& f)
{
    const bool immediate = f.Get(0, 3, 1) != 0;
    switch (f.Get(0, 4, 4)) {
    case 0: return "";
    case 1: {
        // Audio, sub-picture and angle, each with its own enable bit.
        std::string s;
        for (int i = 1; i <= 3; ++i) {
            const int byte = 2 + i;
            if (!f.Get(byte, 0, 1))
                continue;
            const std::string v = immediate ? std::to_string(f.Get(byte, 1, 7)) : Gprm(f.Get(byte, 4, 4));
            s = Join(s, std::string(SprmNames[i]) + " = " + v + ";");
        }
        return s;
    }
    case 2:
        return "s9 = " + RegOrImm(f, immediate, 2, 3) + "; s10 = " + std::to_string(f.Get(4, 0, 16)) + ";";
    case 3: {
        const std::string set = Gprm(f.Get(5, 4, 4)) + " = " + RegOrImm(f, immediate, 2, 3) + ";";
        return f.Get(5, 0, 1) ? "counter " + set : set;
    }
    case 6:
        return std::string("button = ") + RegOrImm(f, immediate, 4, 5) + ";";
    default: return "?";
    }
}

std::string Text(const TFields& f)
{
    const uint32_t cmp = f.Get(1, 1, 3);
    const bool immediateCompare = f.Get(1, 0, 1) != 0;
    // The register of byte 3 against sixteen bits of bytes 4-5 or the register of byte 5.
    const auto conditionV1 = [&]() { return Condition(cmp, Reg(f.Get(3, 0, 8)), RegOrImm(f, immediateCompare, 4, 5)); };
    // The registers of bytes 6 and 7.
    const auto conditionV2 = [&]() { return Condition(cmp, Reg(f.Get(6, 0, 8)), Reg(f.Get(7, 0, 8))); };
    switch (f.Get(0, 0, 3)) {
    case 0: {
        std::string s;
        switch (f.Get(1, 4, 4)) {
        case 0: s = "nop;"; break;
        case 1: s = "goto l" + std::to_string(f.Get(7, 0, 8)) + ";"; break;
        case 2: s = "break;"; break;
        case 3:
            s = "SetTmpPML(" + std::to_string(f.Get(6, 4, 4)) + "); goto l" + std::to_string(f.Get(7, 0, 8)) + ";";
            break;
        default: return "?";
        }
        return Guarded(conditionV1(), s);
    }
    case 1:
        if (f.Get(0, 3, 1))
            return Guarded(conditionV2(), Jump(f));
        return Guarded(conditionV1(), Link(f));
    case 2: {
        const std::string set = SystemSet(f), link = Link(f);
        if (set == "?" || link == "?")
            return "?";
        return Guarded(conditionV2(), Join(set, link));
    }
    case 3: {
        // Compare the register of byte 2 with bytes 6-7 (or the register of byte 7); set the GPRM of
        // byte 3 from bytes 4-5 (or the register of byte 5); then maybe link.
        const std::string condition = Condition(cmp, Reg(f.Get(2, 0, 8)), RegOrImm(f, immediateCompare, 6, 7));
        const std::string set = SetOp(f.Get(0, 4, 4), Gprm(f.Get(3, 4, 4)), RegOrImm(f, f.Get(0, 3, 1) != 0, 4, 5));
        const std::string link = Link(f);
        if (set == "?" || link == "?")
            return "?";
        return Guarded(condition, Join(set, link));
    }
    case 4: {
        // Set the GPRM of byte 1 from bytes 2-3, then compare it with bytes 4-5 and link.
        const std::string dest = Gprm(f.Get(1, 4, 4));
        const std::string set = SetOp(f.Get(0, 4, 4), dest, RegOrImm(f, f.Get(0, 3, 1) != 0, 2, 3));
        const std::string link = LinkSubWithButton(f);
        if (set == "?" || link.find('?') != std::string::npos)
            return "?";
        return Join(set, Guarded(Condition(cmp, dest, RegOrImm(f, immediateCompare, 4, 5)), link));
    }
    case 5:
    case 6: {
        // Compare the GPRM of byte 1 with bytes 4-5; set it from bytes 2-3; link (always, or on
        // the condition).
        const std::string dest = Gprm(f.Get(1, 4, 4));
        const std::string condition = Condition(cmp, dest, RegOrImm(f, immediateCompare, 4, 5));
        const std::string set = SetOp(f.Get(0, 4, 4), dest, RegOrImm(f, f.Get(0, 3, 1) != 0, 2, 3));
        const std::string link = LinkSubWithButton(f);
        if (set == "?" || link.find('?') != std::string::npos)
            return "?";
        if (f.Get(0, 0, 3) == 5)
            return Guarded(condition, Join(set, link));
        return Join(Guarded(condition, set), link);
    }
    default:
        return "?";
    }
}

} // namespace

std::string CommandText(const TDvdCommand& command)
{
    const std::string s = Text(TFields{command});
    if (s.empty())
        return "nop;";
    if (s.find('?') != std::string::npos)
        return "unknown command " + CommandHex(command) + ";";
    return s;
}

std::string RegisterName(int index)
{
    if (index >= 0 && index < 16)
        return "g" + std::to_string(index);
    if (index >= 16 && index < RegisterIndexCount)
        return SprmNames[index - 16];
    return "";
}

int RegisterIndex(const std::string& name)
{
    for (int i = 0; i < RegisterIndexCount; ++i) {
        if (RegisterName(i) == name)
            return i;
    }
    // s1, s2, s3, s8 and s20 by number too.
    if (name.size() >= 2 && name[0] == 's' && name.find_first_not_of("0123456789", 1) == std::string::npos &&
        name.size() <= 3) {
        const int n = std::stoi(name.substr(1));
        if (n < 24 && (name.size() == 2 || name[1] != '0'))
            return 16 + n;
    }
    return -1;
}

} // namespace fw::dvd
