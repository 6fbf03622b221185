#pragma once
// The display flags of one coded picture: which fields it shows and in what order. They live in
// the picture coding extension that follows the picture header; a picture without one (MPEG-1)
// is a progressive frame of two fields.

#include <cstdint>

namespace fw {

enum : uint8_t {
    PictureTopField = 1,
    PictureBottomField = 2,
    PictureFrame = 3,
};

class TPictureFields {
public:
    // Finds the picture coding extension in the bytes of a picture (from its 00 00 01 00 up to
    // the next picture, or any shorter part holding the headers); without one the picture is
    // taken as a frame of two fields.
    static TPictureFields Find(uint8_t* picture, int64_t size);

    bool HasExtension() const { return Flags != nullptr; }
    uint8_t Structure() const;
    bool TopFieldFirst() const;
    bool RepeatFirstField() const;
    bool ProgressiveFrame() const;
    // Fields shown: 1 for a field picture; for a frame 2, or 3 with repeat_first_field; in a
    // progressive sequence repeat_first_field repeats the whole frame (4 fields, 6 when
    // top_field_first is also set).
    int FieldCount(bool progressiveSequence) const;
    // The parity of the first and last field shown: true for the top field. Only meaningful for
    // frame pictures of an interlaced sequence.
    bool StartsOnTop() const;
    bool EndsOnTop() const;
    // Makes the frame start on the other field while it still ends on the same one, by flipping
    // top_field_first and repeat_first_field together (the picture shows one field more or less).
    // Only for progressive frames of an interlaced sequence, where repeat_first_field is allowed;
    // false, and nothing changed, for any other picture.
    bool FlipFirstField(bool progressiveSequence);
    // Gives the picture the display flags of another (a picture encoded again in its place):
    // top_field_first, repeat_first_field, progressive_frame and chroma_420_type. False, and
    // nothing changed, without an extension.
    bool SetDisplay(bool topFieldFirst, bool repeatFirstField, bool progressiveFrame, bool chroma420Type);

private:
    uint8_t* Flags = nullptr;   // the extension's byte with picture_structure, then two more
};

} // namespace fw
