// The two subtitle text editors on the Subtitles page of the real window: several lines, Enter
// typing a line break (Ctrl+Enter saves), at most 80 characters with the line breaks as stored.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "FindControl.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/EditorSession.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/SubtitlePage.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

std::string Clip()
{
    return MakeFixture("gui-clip.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 "
                                       "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video");
}

// Types keys into the editor one at a time, as a person does; "\n" is the Enter key.
void Type(QPlainTextEdit& editor, const std::string& keys)
{
    for (const char k : keys) {
        if (k == '\n')
            QTest::keyClick(&editor, Qt::Key_Return);
        else
            QTest::keyClicks(&editor, QString(QChar(k)));
    }
}

} // namespace

TEST(SubtitleEditors, EnterBreaksTheLineAndTheLimitCountsTheStoredLineBreaks)
{
    struct TCase {
        const char* what;
        std::string language1, language2;   // the keys typed
        std::string stored1, stored2;       // the texts saved
    } cases[] = {
        {"two lines, two languages", "Hello\nthere", "Hallo\nda", "Hello\r\nthere", "Hallo\r\nda"},
        {"80 characters taken, the 81st refused", std::string(80, 'a') + "b", "x", std::string(80, 'a'), "x"},
        // 78 letters and a line break (stored as CR LF) make 80: the letter after it is refused.
        {"a line break counts as two", std::string(78, 'a') + "\nbc", "", std::string(78, 'a') + "\r\n", ""},
        // A line break that would make 81 is refused; the letter after it still fits.
        {"a line break that would make 81", std::string(79, 'a') + "\nzz", "", std::string(79, 'a') + "z", ""},
    };
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    const std::string video = f.Dir.Path("clip.m2v");
    fs::copy_file(Clip(), video);
    f.Prompt.Files = {{video}};
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    Click(Button(w, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
    auto& subtitles = *Control<TSubtitlePage>(w, "SubtitleTab");
    ASSERT_NO_FATAL_FAILURE(ShowPage(*Control<QTabWidget>(w, "PageControl"), &subtitles));
    auto& one = *Control<QPlainTextEdit>(subtitles, "Sub1Edit");
    auto& two = *Control<QPlainTextEdit>(subtitles, "Sub2Edit");
    int frame = 2;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(w.Session->SetTimelinePosition(frame).Ok);
        Click(Button(subtitles, "btSubtitleStart"));
        ASSERT_TRUE(w.Session->SetTimelinePosition(frame + 5).Ok);
        Click(Button(subtitles, "btSubtitleEnd"));
        ASSERT_TRUE(one.isEnabled());
        one.setFocus();
        Type(one, c.language1);
        two.setFocus();
        Type(two, c.language2);
        // The text stays in the editors while the row is open; Ctrl+Enter saves it.
        EXPECT_EQ(S(one.toPlainText()), QString::fromStdString(c.stored1).replace("\r\n", "\n").toStdString());
        QTest::keyClick(&two, Qt::Key_Return, Qt::ControlModifier);
        const auto& rows = w.Session->SubTitleTable().Rows();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.FrameStart == frame; });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->TextLanguage1, c.stored1);
        EXPECT_EQ(row->TextLanguage2, c.stored2);
        frame += 8;
    }
}
