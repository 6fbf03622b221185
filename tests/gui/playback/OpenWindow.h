#pragma once
// The real main window on the offscreen platform with a short video (and its companion audio)
// opened, and a prompt the test scripts.

#include <QApplication>
#include <QSignalSpy>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../TestWindow.h"
#include "PlaybackTestSupport.h"
#include "TestSupport.h"

namespace fwtest {

class TQuietPrompt : public fw::TUserPrompt {
public:
    void Information(const std::string&) override {}
    void Error(const std::string& text) override { Errors.push_back(text); }
    bool Confirm(const std::string&) override { return true; }
    std::string SaveFile(const TFileChoice& choice) override
    {
        Saves.push_back(choice);
        return SaveAnswer;
    }
    std::vector<std::string> Errors;
    std::vector<TFileChoice> Saves;
    std::string SaveAnswer;   // "" cancels the dialog
};

// The clip of the key tests: 50 frames of test pattern with two seconds of MPEG audio.
inline std::string KeysClip()
{
    return MakeFixture("keys.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 "
                                   "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video");
}

// Sound goes to a sink that keeps the clock and plays nothing; set before the window makes its player.
struct TSilentSound {
    TSilentSound() { qputenv("FW_AUDIO_SINK", "fakesink sync=true"); }
};

struct TOpenWindow : private TSilentSound, TTestWindowWith<TQuietPrompt> {
    explicit TOpenWindow(const std::string& fixture = KeysClip())
    {
        namespace fs = std::filesystem;
        EXPECT_TRUE(Activate());
        const std::string video = Dir.Path("clip.m2v");
        fs::copy_file(fixture, video);
        fs::copy_file(MakeFixture("keys.mpa", "-f lavfi -i sine=frequency=440:duration=2:sample_rate=48000 -ac 2 "
                                              "-c:a mp2 -b:a 192k -f mp2"),
                      Dir.Path("clip.mpa"));
        QSignalSpy opened(Window.get(), &fw::TMainWindow::OpeningFinished);
        EXPECT_TRUE(Window->Session->OpenFiles(video).Ok);
        EXPECT_TRUE(opened.wait(60000));
        EXPECT_TRUE(Window->Session->VideoOpen());
    }
};

} // namespace fwtest
