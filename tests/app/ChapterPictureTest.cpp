#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/EditorSession.h"
#include "pictures/FrameCapture.h"
#include "pictures/ImageResize.h"

#include <map>
#include "preview/FrameGrab.h"
#include "preview/FrameNavigation.h"

using namespace fw;
using namespace fwtest;

// A chapter keeps its frame as decoded; presented when shown or saved, it is the capture the
// display gave when the chapter was made, for 4:3 (centre three quarters) and 16:9 (whole area).
TEST(ChapterPicture, KeptFrameGivesTheCaptureOfItsMoment)
{
    for (const char* aspect : {"4:3", "16:9"}) {
        const std::string video =
            MakeFixture(std::string("chapter-picture-") + (aspect[1] == ':' ? "43" : "169") + ".m2v",
                        std::string("-f lavfi -i testsrc2=size=720x576:rate=25 -t 3 -c:v mpeg2video -g 12 -bf 2 "
                                    "-b:v 4M -aspect ") +
                            aspect + " -f mpeg2video");
        TEditorSession session;
        ASSERT_TRUE(session.OpenFiles(video).Ok);
        ASSERT_TRUE(session.VideoOpen());
        session.SetVideoArea(TDisplayRect{0, 0, 496, 279});
        ASSERT_TRUE(session.SetTimelinePosition(36).Ok);
        ASSERT_TRUE(session.AddChapter().Ok);
        const TChapterPicture kept = session.ChapterTable().Rows()[1].Bitmap;
        ASSERT_TRUE(kept);

        // The same frame through a display of its own, captured at once.
        TMpeg2Decoder decoder;
        ASSERT_TRUE(decoder.Load());
        TMemoryPictureSink screen;
        TMpeg2Window window(decoder, screen, nullptr, nullptr);
        window.OpenRetryDelayMs = 0;
        window.InitVideoDisplay();
        ASSERT_TRUE(window.OpenVideoFile(video));
        window.SetDisplayGeometry(&session.SequenceHeader(), TDisplayRect{0, 0, 496, 279}, 1.0);
        const TFrameRowsView rows(session.FrameIndexTable());
        ASSERT_TRUE(DecodeFrameAt(window, rows, session.HeaderList(), 36));
        const TCaptureMode mode = CaptureModeForAspect(session.SequenceHeader().AspectRatio);
        const TBitmap24 now = CaptureVideoArea(window, mode);
        // Another frame shown meanwhile does not matter: the kept frame decides.
        ASSERT_TRUE(DecodeFrameAt(window, rows, session.HeaderList(), 60));
        const TBitmap24 later = CaptureVideoArea(window, BitmapFromPicture(*kept), mode);
        EXPECT_EQ(later.Width, session.SequenceHeader().AspectRatio == 2 ? 372 : 496) << aspect;
        EXPECT_EQ(later.Height, 279);
        EXPECT_TRUE(later.Pixels == now.Pixels) << aspect;
        // The session's own display, moved on, presents the kept frame the same way.
        ASSERT_TRUE(session.SetTimelinePosition(60).Ok);
        EXPECT_TRUE(CaptureVideoArea(session.Display(), BitmapFromPicture(*kept), mode).Pixels == now.Pixels) << aspect;
    }
}

// Chapter pictures saved with the chapter list are resized with the filter the options name: each
// file is the one the picture saver makes of the same capture with that filter.
TEST(ChapterPicture, SavedPicturesAreResizedWithTheChosenFilter)
{
    const std::string video = MakeFixture("chapter-picture-43.m2v",
                                          "-f lavfi -i testsrc2=size=720x576:rate=25 -t 3 -c:v mpeg2video -g 12 -bf 2 "
                                          "-b:v 4M -aspect 4:3 -f mpeg2video");
    TEditorSession session;
    ASSERT_TRUE(session.OpenFiles(video).Ok);
    session.SetVideoArea(TDisplayRect{0, 0, 496, 279});
    ASSERT_TRUE(session.SetTimelinePosition(36).Ok);
    ASSERT_TRUE(session.AddChapter().Ok);
    const TChapterPicture kept = session.ChapterTable().Rows()[1].Bitmap;
    ASSERT_TRUE(kept);
    const TBitmap24 shown =
        CaptureVideoArea(session.Display(), BitmapFromPicture(*kept), CaptureModeForAspect(session.SequenceHeader().AspectRatio));

    TTempDir dir;
    std::map<int, Bytes> written;
    for (const int filter : {FilterBox, FilterLanczos3, FilterMitchell}) {
        SCOPED_TRACE(filter);
        TMarkerOptions options = session.MarkerOptions();
        options.Chapters.SaveChapterImages = true;
        options.ChapterImageSize = 1;   // half: the filter matters
        options.ImageFilter = filter;
        ASSERT_TRUE(session.SetMarkerOptions(options).Ok);
        const std::string list = dir.Path("filter" + std::to_string(filter) + ".txt");
        ASSERT_TRUE(session.SaveChapterList(list).Ok);
        ASSERT_EQ(session.LastChapterList().Pictures.size(), 2u);
        const std::string picture = session.LastChapterList().Pictures[1];
        const std::string expected = dir.Path("expected" + std::to_string(filter) + ".jpg");
        SaveChapterImage(shown, expected, session.SequenceHeader().AspectRatio, session.Display().PictureWidth,
                         session.Display().PictureHeight, 1, filter);
        written[filter] = ReadFile(picture);
        EXPECT_TRUE(written[filter] == ReadFile(expected));
    }
    EXPECT_FALSE(written[FilterBox] == written[FilterLanczos3]);
    EXPECT_FALSE(written[FilterMitchell] == written[FilterLanczos3]);
}
