#pragma once
// The main window of the window tests, on the offscreen platform over a data folder of its own
// that holds the shipped language files (and the settings text given), with the decoder loaded
// and a test prompt (the scripted one unless another is named); shown, not yet activated.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "OffscreenApp.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "core/Messages.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "preview/Mpeg2decoder.h"

namespace fwtest {

template <class TPrompt>
struct TTestWindowWith {
    TTempDir Dir;
    fw::TMpeg2Decoder Decoder;
    TPrompt Prompt;
    std::unique_ptr<fw::TMainWindow> Window;

    explicit TTestWindowWith(const std::string& settings = "")
    {
        OffscreenApp();
        // Every language file shipped beside the program.
        for (const auto& e : std::filesystem::directory_iterator(FW_BIN_DIR)) {
            if (e.path().extension() == ".lng")
                std::filesystem::copy_file(e.path(), Dir.Path(e.path().filename().string()));
        }
        if (!settings.empty())
            std::ofstream(Dir.Path("framewright.ini"), std::ios::binary) << settings;
        Decoder.Load(FW_BIN_DIR);
        fw::TProgramSetup setup;
        setup.DataFolder = Dir.Root().string();
        setup.SettingsFile = Dir.Path("framewright.ini");
        setup.Decoder = &Decoder;
        Window = std::make_unique<fw::TMainWindow>(setup);
        Window->SetPrompt(&Prompt);
        Window->show();
    }
    ~TTestWindowWith()
    {
        Window->close();
        Window.reset();
        fw::SetCurrentLanguageFile("");
    }
    bool Activate() { return Window->FirstActivation(); }
};

// Drops files on the window as a file manager's drag arrives: enter, move, drop.
inline void DropOnWindow(fw::TMainWindow& w, const std::vector<std::string>& files)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& file : files)
        urls << QUrl::fromLocalFile(fw::Q(file));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(200, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(200, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QDropEvent drop(QPointF(200, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
}

struct TTestWindow : TTestWindowWith<TScriptedPrompt> {
    using TTestWindowWith::TTestWindowWith;
    // Closing asks about unsaved work: the answer lets it close.
    ~TTestWindow() { Prompt.Answer = true; }
};

} // namespace fwtest
