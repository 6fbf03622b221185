#pragma once
// The frame index table: one row per frame of the open video, in frame order, with the frame's
// type, the length of its group of pictures and whether a VOBU (and so a chapter point) may start
// there. Filling it also counts the groups, finds the first and last I-frame and raises the GOP
// length bits of WarningFlags. The frame-index queries (next, previous and nearest I-frame,
// nearest reference picture) are the one place that walks frame types.

#include <cstdint>
#include <string>
#include <vector>

#include "stream/FrameType.h"
#include "stream/Mpeg2Unit.h"
#include "stream/TimeCode.h"

namespace fw {

struct TFrameIndexRow {
    int32_t Frame = 0;        // the row's position in FrameList, from 0
    int32_t FrameIndex = 0;   // HeaderIndex of that FrameList entry (its picture header in HeaderList)
    TFrameType FrameType = TFrameType::None;
    int32_t GOPLength = 0;    // frames of the group of pictures the row belongs to
    bool VOBUStart = false;   // an I-frame at which a VOBU may begin
    bool operator==(const TFrameIndexRow&) const = default;
};

// Rows in frame order; row N is frame N (the table's unique key).
class TFrameIndexTable {
public:
    void Clear() { Rows.clear(); }
    bool Empty() const { return Rows.empty(); }
    int64_t RowCount() const { return static_cast<int64_t>(Rows.size()); }
    // The row of a frame, or null when there is no such frame.
    const TFrameIndexRow* Find(int64_t frame) const
    {
        return frame >= 0 && frame < RowCount() ? &Rows[static_cast<size_t>(frame)] : nullptr;
    }

    // The queries of TFrameRowsView on this table.
    bool IsIFrame(int64_t frame) const;
    int64_t NextIFrame(int64_t frame) const;
    int64_t PreviousIFrame(int64_t frame) const;
    int64_t NearestIFrame(int64_t frame) const;

    std::vector<TFrameIndexRow> Rows;
};

// Frames in display order as the queries read them: frame N's type and the position of its
// picture header in HeaderList. A view of the frame index table or of the display-order frame list
// it is filled from (the two agree row for row); the viewed rows must outlive the view, which reads
// them as they are at each call. A table or a list converts to its view where one is taken.
class TFrameRowsView {
public:
    TFrameRowsView(const TFrameIndexTable& table) : Table(&table) {}
    TFrameRowsView(const TFrameList& list) : List(&list) {}

    int64_t Count() const
    {
        return Table ? Table->RowCount() : static_cast<int64_t>(List->size());
    }
    // frame must be a frame of the view (0 <= frame < Count()).
    TFrameType FrameType(int64_t frame) const
    {
        const size_t i = static_cast<size_t>(frame);
        return Table ? Table->Rows[i].FrameType : (*List)[i].FrameType;
    }
    int32_t FrameIndex(int64_t frame) const
    {
        const size_t i = static_cast<size_t>(frame);
        return Table ? Table->Rows[i].FrameIndex : (*List)[i].HeaderIndex;
    }

    // Whether frame is an I-frame; false for a frame outside the view.
    bool IsIFrame(int64_t frame) const
    {
        return frame >= 0 && frame < Count() && FrameType(frame) == TFrameType::I;
    }
    // A reference picture for maxType I is an I-frame, for maxType P an I- or P-frame. frame must
    // be a frame of the view.
    bool IsReference(TFrameType maxType, int64_t frame) const;

    // The first reference picture at or after frame (a negative frame searches from 0), or -1
    // when there is none.
    int64_t FindReferenceForward(TFrameType maxType, int64_t frame) const;
    // The last reference picture at or before frame (a frame past the end searches from the last
    // frame), or -1 when there is none or frame is negative.
    int64_t FindReferenceBackward(TFrameType maxType, int64_t frame) const;
    // The closer of the reference pictures before and after frame, a tie going forward; frame is
    // first limited to the last frame. Without any reference picture: frame (so limited).
    int64_t FindNearestReference(TFrameType maxType, int64_t frame) const;

    // The first I-frame after frame, or -1 when there is none.
    int64_t NextIFrame(int64_t frame) const { return FindReferenceForward(TFrameType::I, frame + 1); }
    // The last I-frame before frame, or -1 when there is none.
    int64_t PreviousIFrame(int64_t frame) const { return FindReferenceBackward(TFrameType::I, frame - 1); }
    // frame itself when it is an I-frame, else the closer of the I-frames before and after it (a
    // tie going back); with an I-frame on one side only, that one. A frame outside the view, or a
    // view without I-frames, gives frame.
    int64_t NearestIFrame(int64_t frame) const;
    // The I-frame at or before frame the decoder restarts at to show frame; 0 when there is none
    // before it. frame must be a frame of the view.
    int64_t DecodeStart(int64_t frame) const;

private:
    const TFrameIndexTable* Table = nullptr;
    const TFrameList* List = nullptr;
};

inline bool TFrameIndexTable::IsIFrame(int64_t frame) const
{
    return TFrameRowsView(*this).IsIFrame(frame);
}
inline int64_t TFrameIndexTable::NextIFrame(int64_t frame) const
{
    return TFrameRowsView(*this).NextIFrame(frame);
}
inline int64_t TFrameIndexTable::PreviousIFrame(int64_t frame) const
{
    return TFrameRowsView(*this).PreviousIFrame(frame);
}
inline int64_t TFrameIndexTable::NearestIFrame(int64_t frame) const
{
    return TFrameRowsView(*this).NearestIFrame(frame);
}

// The frame list's letters (FrameTypeLetter) from its first I-frame up to the next I-frame. A list
// without an I-frame gives "".
std::string GopStructure(const TFrameList& list);

// What a fill found besides the rows.
struct TFrameIndexSummary {
    int GopCount = 0;        // I-frames
    int ShortGopCount = 0;   // groups shorter than MinGopLength
    int LongGopCount = 0;    // groups longer than MaxGopLength
    int64_t FrameCount = 0;
    // Without any I-frame the forward search ends on the last row and the backward search on
    // the first, so FirstIFrame is the last frame and LastIFrame 0.
    int64_t FirstIFrame = 0;
    int64_t LastIFrame = 0;
};

// Refills table from frameList (which should hold at least one entry). Sets rates.MaxGopLength
// from rates.MinGopLength, adds ShortGop, LongGop and (with OpenGopCount > 0) OpenGop
// to flags.WarningFlags. One pass: linear in the number of frames.
TFrameIndexSummary FillFrameIndexTable(const TFrameList& frameList, TFrameRateState& rates, TVideoStreamFlags& flags,
                                       TFrameIndexTable& table);

// The "Sanity" check button is enabled after an opening exactly when this holds.
inline bool ComplianceCheckEnabled(int64_t firstIFrame, TWarningFlags warningFlags)
{
    return firstIFrame != 0 || warningFlags != TWarningFlags::None;
}

} // namespace fw
