/*
 * Builds the jacket sub-page: how the pictures are saved, whether both TV systems are served, and
 * the path of the encoder program. The chosen save option decides, through EncoderPathOffered,
 * whether the path field and its browse button are enabled. The path can be typed or picked in a
 * file dialog, and both ways end in the text of TMPEGEncPath.
 */
#include "gui/options/JacketOptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "app/Settings.h"
#include "gui/common/DialogTexts.h"
#include "gui/common/GuiText.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

TJacketOptionsPage::TJacketOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("JacketOptionsTab");
    auto* saveLabel = new QLabel("Either:", this);
    saveLabel->setObjectName("JacketSaveOptionLabel");
    JacketSaveOption = new QComboBox(this);
    JacketSaveOption->setObjectName("JacketSaveOption");
    JacketSaveOption->setProperty(TranslateItemsProperty, true);
    JacketSaveOption->addItems({"Save as sized bitmaps", "Save as encoded images - MPEG-PS"});
    PalAndNTSC = new QCheckBox("Create both PAL and NTSC Jacket Images", this);
    PalAndNTSC->setObjectName("PalAndNTSC");
    PalAndNTSC->setToolTip("Save the jacket picture in the sizes of both TV systems");
    auto* encoderLabel = new QLabel("Encoder Program", this);
    encoderLabel->setObjectName("TMPEGEncPathLabel");
    TMPEGEncPath = new QLineEdit(this);
    TMPEGEncPath->setObjectName("TMPEGEncPath");
    TMPEGEncPath->setPlaceholderText("Location of the MPEG Encoder");
    btTMPEGEncPath = new QToolButton(this);
    btTMPEGEncPath->setObjectName("btTMPEGEncPath");
    btTMPEGEncPath->setText("...");
    btTMPEGEncPath->setProperty(FixedTextProperty, true);
    btTMPEGEncPath->setToolTip("Choose the encoder program");
    connect(btTMPEGEncPath, &QToolButton::clicked, this, [this] {
        // The dialog starts from the path now in the field. It returns an empty string when
        // cancelled, and the test below then keeps the old path.
        const QString f = QFileDialog::getOpenFileName(this, Q(DialogText("BrowseEncoderDialog.Title")), TMPEGEncPath->text(),
                                                       QtFileFilter(DialogText("BrowseEncoderDialog.Filter")));
        if (!f.isEmpty())
            TMPEGEncPath->setText(f);
    });

    // The encoder's location is asked only in the mode that runs the encoder.
    const auto offerEncoderPath = [this](int option) {
        // The field and its button switch together, so a path can't be browsed for while typing is
        // disabled. Disabling leaves the text in place, ready for when the mode is chosen again.
        TMPEGEncPath->setEnabled(EncoderPathOffered(option));
        btTMPEGEncPath->setEnabled(EncoderPathOffered(option));
    };
    connect(JacketSaveOption, &QComboBox::currentIndexChanged, this, offerEncoderPath);
    // The list already stood at its first entry before the signal was connected, so this call sets
    // the matching starting state.
    offerEncoderPath(JacketSaveOption->currentIndex());

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(4);
    grid->addWidget(saveLabel, 0, 0);
    // Left alignment keeps the list at its natural width instead of filling the two columns it
    // spans.
    grid->addWidget(JacketSaveOption, 0, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(PalAndNTSC, 1, 0, 1, 3);
    grid->addWidget(encoderLabel, 2, 0);
    grid->addWidget(TMPEGEncPath, 2, 1);
    grid->addWidget(btTMPEGEncPath, 2, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
}

} // namespace fw
