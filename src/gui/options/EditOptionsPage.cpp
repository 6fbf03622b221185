/*
 * Builds the edit sub-page as one column of check boxes, each made by MakeCheck with an object
 * name, a caption and an optional tooltip. It holds no load or save code: the boxes are public
 * members, and the object names let SettingsBinding.cpp match them to stored keys.
 */
#include "gui/options/EditOptionsPage.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace fw {

namespace {

// The hint must be a valid string, since its first character is read; an empty one leaves the box
// without a tooltip.
QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption, const char* hint)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    if (*hint)
        c->setToolTip(hint);
    return c;
}

} // namespace

TEditOptionsPage::TEditOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("EditOptionsTab");
    EditInTrimMode = MakeCheck(this, "EditInTrimMode", "Edit operates in \"Trim\" mode",
                               "If checked, remove marked portions. If unchecked, save marked portions.");
    CutExactFrames = MakeCheck(this, "CutExactFrames", "Cut on the very frames marked",
                               "Marks may fall on any picture; the pictures between each mark and the nearest I or P "
                               "picture are encoded again");
    CutOnIFramesOnly = MakeCheck(this, "CutOnIFramesOnly", "Cut marks on I-Frames only",
                                 "Start and end marks snap to I-frames");
    // This is the state before any settings are restored; the other boxes start unticked.
    CutOnIFramesOnly->setChecked(true);
    OpenPostEdit = MakeCheck(this, "OpenPostEdit", "Open edited file after it is created",
                             "The new video and audio files are opened once they are written");
    OpenGOPForceEdit = MakeCheck(this, "OpenGOPForceEdit", "Enable edit of Video Streams encoded with Open GOPs", "");
    ShowExtraAudioButton = MakeCheck(this, "ShowExtraAudioButton", "Show the button for an extra Audio File",
                                     "The Edits page offers a second audio file to be cut with the video");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    // This list sets the order on the page from top to bottom, so a box left out of it would get
    // no place in the layout.
    for (QCheckBox* c : {EditInTrimMode, CutExactFrames, CutOnIFramesOnly, OpenPostEdit, OpenGOPForceEdit, ShowExtraAudioButton})
        layout->addWidget(c);
    layout->addStretch();
}

} // namespace fw
