#include "stream/PictureFields.h"

#include <algorithm>

namespace fw {

namespace {

// The picture coding extension follows the picture header directly, at most after user data; the
// first slice ends the search. A few hundred bytes cover any header the encoders write.
constexpr int64_t SearchLimit = 512;

enum : uint8_t {
    ExtensionCode = 0xB5,
    UserDataCode = 0xB2,
    PictureCodingExtensionId = 8,
};

} // namespace

TPictureFields TPictureFields::Find(uint8_t* picture, int64_t size)
{
    TPictureFields f;
    const int64_t limit = std::min(size, SearchLimit);
    // Past the picture's own start code; x0..x4 of the extension must lie inside the bytes.
    for (int64_t i = 4; i + 9 <= limit; ++i) {
        if (picture[i] != 0 || picture[i + 1] != 0 || picture[i + 2] != 1)
            continue;
        const uint8_t code = picture[i + 3];
        if (code == ExtensionCode && (picture[i + 4] >> 4) == PictureCodingExtensionId) {
            f.Flags = picture + i + 6;
            break;
        }
        if (code != ExtensionCode && code != UserDataCode)
            break;
    }
    return f;
}

uint8_t TPictureFields::Structure() const
{
    return Flags ? static_cast<uint8_t>(Flags[0] & 3) : static_cast<uint8_t>(PictureFrame);
}

bool TPictureFields::TopFieldFirst() const
{
    return Flags && (Flags[1] & 0x80) != 0;
}

bool TPictureFields::RepeatFirstField() const
{
    return Flags && (Flags[1] & 0x02) != 0;
}

bool TPictureFields::ProgressiveFrame() const
{
    return !Flags || (Flags[2] & 0x80) != 0;
}

int TPictureFields::FieldCount(bool progressiveSequence) const
{
    const uint8_t s = Structure();
    if (s == PictureTopField || s == PictureBottomField)
        return 1;
    if (!RepeatFirstField())
        return 2;
    if (progressiveSequence)
        return TopFieldFirst() ? 6 : 4;
    return 3;
}

bool TPictureFields::StartsOnTop() const
{
    const uint8_t s = Structure();
    if (s == PictureTopField || s == PictureBottomField)
        return s == PictureTopField;
    return TopFieldFirst();
}

bool TPictureFields::EndsOnTop() const
{
    const uint8_t s = Structure();
    if (s == PictureTopField || s == PictureBottomField)
        return s == PictureTopField;
    // Three fields end on the parity they began with, two on the other.
    return RepeatFirstField() ? TopFieldFirst() : !TopFieldFirst();
}

bool TPictureFields::FlipFirstField(bool progressiveSequence)
{
    if (!Flags || progressiveSequence || Structure() != PictureFrame || !ProgressiveFrame())
        return false;
    Flags[1] ^= 0x80 | 0x02;
    return true;
}

bool TPictureFields::SetDisplay(bool topFieldFirst, bool repeatFirstField, bool progressiveFrame, bool chroma420Type)
{
    if (!Flags)
        return false;
    Flags[1] = static_cast<uint8_t>((Flags[1] & ~(0x80 | 0x02 | 0x01)) | (topFieldFirst ? 0x80 : 0) |
                                    (repeatFirstField ? 0x02 : 0) | (chroma420Type ? 0x01 : 0));
    Flags[2] = static_cast<uint8_t>((Flags[2] & 0x7F) | (progressiveFrame ? 0x80 : 0));
    return true;
}

} // namespace fw
