#pragma once
// Picture coding types and the editor's warning bits: the numbers a stream and the ".frx" index
// carry, under names. The written forms (index records, the parameters grid, the CLI's output,
// the log) stay the numbers and letters they always were; the conversions here are the only way
// between the two.

#include <cstdint>

namespace fw {

// A picture's picture_coding_type as the stream carries it (three bits). Values 0 and 5 to 7 are
// forbidden but can be read from a damaged stream, and are kept as read: such a picture is neither
// an I- nor a P-frame to any query.
enum class TFrameType : uint8_t {
    None = 0,   // no picture read, or the forbidden value 0
    I = 1,
    P = 2,
    B = 3,
    D = 4,
};

// The number the stream and the index file carry.
constexpr uint8_t FrameTypeCode(TFrameType t)
{
    return static_cast<uint8_t>(t);
}
// The type a stream's picture_coding_type or an index record carries, kept as read (the index
// reader refuses a record outside I..D; a stream's three bits are taken as they are).
constexpr TFrameType FrameTypeFromCode(uint8_t code)
{
    return static_cast<TFrameType>(code);
}
// 'I', 'P', 'B'; '-' for any other type.
constexpr char FrameTypeLetter(TFrameType t)
{
    switch (t) {
    case TFrameType::I: return 'I';
    case TFrameType::P: return 'P';
    case TFrameType::B: return 'B';
    default: return '-';
    }
}

// The bits of TVideoStreamFlags::WarningFlags: what the parsers and the DVD compliance rules found
// wrong with the open video. The sanity check lists them; the CLI prints the value in hex.
enum class TWarningFlags : uint32_t {
    None = 0,
    AspectRatio = 0x1,
    FrameRate = 0x4,
    LongGop = 0x8,
    ShortGop = 0x10,
    FieldOrder = 0x20,
    PictureSize = 0x40,
    Progressive = 0x80,
    VbvBufferSize = 0x100,
    LeadingBFrames = 0x200,   // the first GOP has B pictures right after its I picture in stream order
    OpenGop = 0x400,
};

constexpr uint32_t WarningBits(TWarningFlags f)
{
    return static_cast<uint32_t>(f);
}
constexpr TWarningFlags WarningFlagsFromBits(uint32_t bits)
{
    return static_cast<TWarningFlags>(bits);
}
constexpr TWarningFlags operator|(TWarningFlags a, TWarningFlags b)
{
    return WarningFlagsFromBits(WarningBits(a) | WarningBits(b));
}
constexpr TWarningFlags operator&(TWarningFlags a, TWarningFlags b)
{
    return WarningFlagsFromBits(WarningBits(a) & WarningBits(b));
}
constexpr TWarningFlags operator~(TWarningFlags a)
{
    return WarningFlagsFromBits(~WarningBits(a));
}
constexpr TWarningFlags& operator|=(TWarningFlags& a, TWarningFlags b)
{
    return a = a | b;
}
constexpr TWarningFlags& operator&=(TWarningFlags& a, TWarningFlags b)
{
    return a = a & b;
}
// Any of the bits of which are set in flags.
constexpr bool HasWarning(TWarningFlags flags, TWarningFlags which)
{
    return (flags & which) != TWarningFlags::None;
}

} // namespace fw
