/*
 * Turns a frame number into the place where decoding has to start. Both FrameRowsOf overloads wrap
 * their table in the same three callbacks, so the searches run on either kind. DecodeFrameAt takes
 * the I-frame and its byte position from FindDecodeStart and hands them to the window's ShowFrame,
 * while NearestIFrame looks at frame types alone.
 */
#include "preview/FrameNavigation.h"

namespace fw {

TFrameRowsView FrameRowsOf(const TFrameIndexTable& table)
{
    // The callbacks keep this pointer, not a copy of the rows, and do not check the index; callers
    // compare it with Count first.
    const TFrameIndexTable* t = &table;
    return TFrameRowsView{
        [t] { return t->RowCount(); },
        [t](int64_t i) { return t->Rows[static_cast<size_t>(i)].FrameIndex; },
        [t](int64_t i) { return t->Rows[static_cast<size_t>(i)].FrameType; },
    };
}

TFrameRowsView FrameRowsOf(const TFrameList& frames)
{
    const TFrameList* f = &frames;
    return TFrameRowsView{
        [f] { return static_cast<int64_t>(f->size()); },
        [f](int64_t i) { return (*f)[static_cast<size_t>(i)].HeaderIndex; },
        [f](int64_t i) { return (*f)[static_cast<size_t>(i)].FrameType; },
    };
}

bool FindDecodeStart(const TFrameRowsView& rows, const THeaderList& headers, int64_t n, int64_t& keyFrame,
                     int64_t& offset)
{
    if (n < 0 || n >= rows.Count())
        return false;
    int64_t k = n;
    while (k > 0 && rows.FrameType(k) != 1)
        --k;
    const int32_t index = rows.FrameIndex(k);
    if (index < 0 || static_cast<size_t>(index) >= headers.size())
        return false;
    const THeaderShort& h = headers[static_cast<size_t>(index)];
    if (h.Code != PictureStartCode)
        return false;
    // Written only after every check has passed, so on false the caller's values are unchanged.
    keyFrame = k;
    offset = h.Offset;
    return true;
}

bool DecodeFrameAt(TMpeg2Window& window, const TFrameRowsView& rows, const THeaderList& headers, int64_t n)
{
    // Tested before the lookup, so the current frame succeeds even when the table has no usable
    // entry for it.
    if (n == window.CurrentFrame)
        return true;
    int64_t k = 0, offset = 0;
    if (!FindDecodeStart(rows, headers, n, k, offset))
        return false;
    return window.ShowFrame(offset, n, k);
}

int64_t NearestIFrame(const TFrameRowsView& rows, int64_t n)
{
    const int64_t count = rows.Count();
    if (n < 0 || n >= count)
        return n;
    if (rows.FrameType(n) == 1)
        return n;
    int64_t back = -1, forward = -1;
    for (int64_t i = n - 1; i >= 0; --i)
        if (rows.FrameType(i) == 1) {
            back = n - i;
            break;
        }
    for (int64_t i = n + 1; i < count; ++i)
        if (rows.FrameType(i) == 1) {
            forward = i - n;
            break;
        }
    if (back < 0 && forward < 0)
        return n;
    if (back < 0)
        return n + forward;
    if (forward < 0)
        return n - back;
    // For n = 10 with I-frames at 6 and 13, forward 3 beats back 4 and gives 13; with 7 and 13 the
    // tie gives 7.
    return forward < back ? n + forward : n - back;
}

} // namespace fw
