/*
 * Links two pages of buttons and grids to the editor session in both directions. A click runs a
 * session command, and Present hands the result to a callback and redraws the pages; session
 * events arrive through the observer methods and redraw what they touch. The Fill methods copy the
 * session's tables into the grids under the Filling flag, which keeps the grids' selection signals
 * from going back to the session as user choices. Selected records count from 1 in the session,
 * with 0 for none, while grid rows count from 0, so the code converts between the two.
 */
#include "gui/main/MarkerPages.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include "app/LanguageFiles.h"
#include "core/Messages.h"
#include "gui/options/ChapterOptionsPage.h"
#include "gui/pages/ChapterPage.h"
#include "gui/main/DisplayArea.h"
#include "gui/common/DialogTexts.h"
#include "gui/dialogs/FrameOrTimeForm.h"
#include "gui/common/GuiText.h"
#include "gui/pages/ProjectPage.h"
#include "gui/options/SubtitleOptionsPage.h"
#include "gui/pages/SubtitlePage.h"
#include "gui/pages/SubtitleTextEdit.h"
#include "pictures/Bitmap24.h"

namespace fw {

namespace {

// Clears the editable flag so that a double click on a cell moves to its position instead of
// opening an editor. The caller passes the item to setItem, which makes the table its owner.
QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Shows a stored text (lines joined by CR LF) in a one-line field, and back.
QString OneLine(const std::string& text)
{
    // Two lines "Hello" and "there" joined by CR LF come out as "Hello | there"; a lone LF is left
    // as it is.
    return Q(text).replace("\r\n", " | ");
}

} // namespace

// The order matters: the signals are connected before the session can send events, and the closing
// Refresh draws what the session already holds without waiting for a first event.
TMarkerPages::TMarkerPages(TEditorSession& session, TChapterPage& chapters, TSubtitlePage& subtitles,
                           TProjectPage& project, TDisplayArea& display, std::function<TUserPrompt&()> dialogs,
                           std::function<void(const TCommandResult&)> show, QObject* parent)
    : QObject(parent), Session(session), Chapters(chapters), Subtitles(subtitles), Project(project),
      Display(display), Dialogs(std::move(dialogs)), Show(std::move(show))
{
    // Returns -1 for a cancelled dialog because 0 is a count the user may enter. The suggestion is
    // 10 unless the limit is lower: a limit of 50 offers 10, a limit of 4 offers 4.
    AskChapterCount = [this](int limit) {
        TFrameOrTimeForm form(Chapters.window(), Chapters.btAutoChapter->toolTip(), TFrameOrTimeForm::TMode::Frame,
                              limit, std::min(10, limit), 0, 0, 0);
        form.PromptLabel->setText(QMsg("FTF3"));
        // The range goes in before the value, since a spin box clamps a value to the range it has
        // at that moment.
        form.FrameEdit->setRange(0, limit);
        form.FrameEdit->setValue(std::min(10, limit));
        return form.exec() == QDialog::Accepted ? form.FrameValue() : -1;
    };
    ConnectChapters();
    ConnectSubtitles();
    Session.Subscribe(this);
    Refresh();
}

TMarkerPages::~TMarkerPages()
{
    // The session must still exist here; without this call it would keep a pointer to a destroyed
    // observer.
    Session.Unsubscribe(this);
}

// Each connection names this object as its context, so Qt drops it when the binding is destroyed
// and no handler runs on a dead pointer.
void TMarkerPages::ConnectChapters()
{
    TChapterPage& c = Chapters;
    // The Add button is bound to the session's command table by the window (the Space key runs it too).
    connect(c.btChapterDelete, &QToolButton::clicked, this, [this] { Present(Session.DeleteChapter()); });
    connect(c.btGoToPreviousChapter, &QToolButton::clicked, this, [this] { Present(Session.GoToPreviousChapter()); });
    connect(c.btGoToChapterPosition, &QToolButton::clicked, this, [this] { Present(Session.GoToChapterPosition()); });
    connect(c.btGoToNextChapter, &QToolButton::clicked, this, [this] { Present(Session.GoToNextChapter()); });
    connect(c.btAutoChapter, &QToolButton::clicked, this, [this] {
        // The limit is read at the click, so it fits the table as it is now. A count of 0 is still
        // passed to the session; only a negative answer stops here.
        const int n = AskChapterCount(Session.ChapterTable().AutoChapterLimit());
        if (n >= 0)
            Present(Session.AddAutoChapters(n));
    });
    connect(c.btImportChapterList, &QToolButton::clicked, this, [this] {
        TUserPrompt::TFileChoice choice;
        choice.Title = DialogText("ImportChapterListDialog.Title");
        choice.Filter = DialogText("ImportChapterListDialog.Filter");
        choice.DefaultExt = ".txt";
        choice.Kind = "ImportChapterListDialog";
        // An empty list means no file was chosen and nothing runs. When several come back, only
        // the first is imported.
        const auto files = Dialogs().OpenFiles(choice);
        if (!files.empty())
            Present(Session.ImportChapterList(files.front()));
    });
    connect(c.btSaveChapterList, &QToolButton::clicked, this, [this] {
        TUserPrompt::TFileChoice choice;
        choice.Title = DialogText("SaveChapterListDialog.Title");
        choice.Filter = DialogText("SaveChapterListDialog.Filter");
        choice.DefaultExt = ".txt";
        choice.Kind = "SaveChapterListDialog";
        const std::string name = Dialogs().SaveFile(choice);
        if (!name.empty())
            Present(Session.SaveChapterList(name));
    });
    connect(c.btSaveChapterImage, &QToolButton::clicked, this, [this] {
        TUserPrompt::TFileChoice choice;
        choice.Title = DialogText("SavePictureDialog.Title");
        choice.Filter = DialogText("SavePictureDialog.Filter");
        choice.DefaultExt = ".jpg";
        choice.Kind = "SavePictureDialog";
        const std::string name = Dialogs().SaveFile(choice);
        if (!name.empty())
            Present(Session.SaveChapterPicture(name));
    });
    // Row is -1 when the grid has no current cell. The selection goes to the session only when
    // Filling is off, but the buttons and the picture are brought up to date in both cases, so a
    // selection set by the code also updates them.
    connect(c.ChapterGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!Filling && row >= 0)
            Session.SelectChapter(row + 1);
        RefreshButtons();
        ShowChapterImage();
    });
    // A click on a row shows its chapter's frame, as a double click does.
    connect(c.ChapterGrid, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row >= 0)
            Present(Session.ShowChapter(row + 1));
    });
    // The chapter is selected first because GoToChapterPosition takes no argument and is given its
    // target through the session's selection.
    connect(c.ChapterGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        Session.SelectChapter(row + 1);
        Present(Session.GoToChapterPosition());
    });
}

void TMarkerPages::ConnectSubtitles()
{
    TSubtitlePage& p = Subtitles;
    connect(p.btSubtitleStart, &QToolButton::clicked, this, [this] { Present(Session.MarkSubtitleStart()); });
    connect(p.btSubtitleEnd, &QToolButton::clicked, this, [this] { Present(Session.MarkSubtitleEnd()); });
    // The duration menu on both mark buttons: the end so many seconds after the shown frame.
    for (QToolButton* b : {p.btSubtitleStart, p.btSubtitleEnd}) {
        // This policy makes Qt send customContextMenuRequested on a right click in place of its
        // default handling.
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this, [this, b](const QPoint& at) {
            QMenu menu(b);
            menu.setObjectName("SubtitleMenu");
            for (const auto& [tenths, caption] : TSubTitleTable::QuickEndItems()) {
                QAction* a = menu.addAction(Q(caption));
                // The value is copied into each action's lambda because the loop variable is gone
                // by the time exec lets the user pick an item.
                connect(a, &QAction::triggered, this, [this, t = tenths] { Present(Session.QuickSubtitleEnd(t)); });
            }
            // The requested point is relative to the button, while exec expects screen
            // coordinates. The call blocks until the menu closes, so the menu can live on the
            // stack.
            menu.exec(b->mapToGlobal(at));
        });
    }
    connect(p.btAddEditSubtitleText, &QToolButton::clicked, this, [this] {
        // Present comes before the focus change: its Refresh updates the enabled state of the text
        // field, and Qt ignores setFocus on a disabled widget.
        Present(Session.AddEditSubtitleText());
        Subtitles.SubtitleText1->setFocus();
    });
    connect(p.btSaveSubtitle, &QToolButton::clicked, this, [this] { Present(Session.SaveSubtitle()); });
    connect(p.btCancelCurrentSubtitle, &QToolButton::clicked, this, [this] { Present(Session.CancelSubtitle()); });
    connect(p.btEditSubtitle, &QToolButton::clicked, this, [this] { Present(Session.EditSubtitle()); });
    connect(p.btDeleteCurrentSubtitle, &QToolButton::clicked, this, [this] { Present(Session.DeleteSubtitle()); });
    connect(p.btOpenSubtitles, &QToolButton::clicked, this, [this] { Present(Session.OpenSubtitleFile({})); });
    connect(p.btSaveSubtitles, &QToolButton::clicked, this, [this] {
        QMenu menu(Subtitles.btSaveSubtitles);
        menu.setObjectName("SaveSubtitlesMenu");
        // The language file is looked up at each click, so the captions follow the interface
        // language in use when the menu opens.
        const TLanguageTexts lang(CurrentLanguageFile());
        QAction* one = menu.addAction(Q(lang.Text("mnuSaveSubtitlesLanguage1.Caption", "Language 1")));
        one->setObjectName("mnuSaveSubtitlesLanguage1");
        QAction* two = menu.addAction(Q(lang.Text("mnuSaveSubtitlesLanguage2.Caption", "Language 2")));
        two->setObjectName("mnuSaveSubtitlesLanguage2");
        connect(one, &QAction::triggered, this, [this] { Present(Session.SaveSubtitleFile(1, {})); });
        connect(two, &QAction::triggered, this, [this] { Present(Session.SaveSubtitleFile(2, {})); });
        menu.exec(QCursor::pos());
    });
    // A button sends toggled only when it is checkable, so without this the switch between frames
    // and times would not work.
    p.btSubtitleToggleFrameAndTime->setCheckable(true);
    connect(p.btSubtitleToggleFrameAndTime, &QToolButton::toggled, this, [this](bool times) {
        ShowTimes = times;
        FillSubtitles();
    });
    // Changes one field in a copy of the session's options, so those set by ApplyOptions survive.
    // Columns 3 and 4 hold the two languages, and exactly one of them is left visible. Both
    // connections below keep their own copy of this lambda, as the local one ends with the method.
    const auto language = [this](bool second) {
        TMarkerOptions o = Session.MarkerOptions();
        o.SecondLanguage = second;
        Session.SetMarkerOptions(o);
        Subtitles.SubtitleGrid->setColumnHidden(3, second);
        Subtitles.SubtitleGrid->setColumnHidden(4, !second);
        RefreshButtons();
        ShowOverlay();
    };
    connect(p.btSubtitleLanguage1, &QToolButton::clicked, this, [language] { language(false); });
    connect(p.btSubtitleLanguage2, &QToolButton::clicked, this, [language] { language(true); });
    // Matches what language(false) leaves: column 3 visible, column 4 hidden.
    p.SubtitleGrid->setColumnHidden(4, true);
    // The editors hold the lines as typed; the table keeps them joined by CR LF.
    connect(p.SubtitleText1, &TSubtitleTextEdit::TextEdited, this,
            [this](const QString& t) { Session.SetSubtitleText(1, S(t)); });
    connect(p.SubtitleText2, &TSubtitleTextEdit::TextEdited, this,
            [this](const QString& t) { Session.SetSubtitleText(2, S(t)); });
    connect(p.SubtitleGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!Filling && row >= 0)
            Session.SelectSubtitle(row + 1);
    });
    connect(p.SubtitleGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // Reads the same saved rows that FillSubtitles draws, so the grid row serves directly as
        // the index. The bounds check covers a grid row that has no saved row behind it.
        const auto rows = Session.SubTitleTable().SavedRows();
        if (row >= 0 && row < static_cast<int>(rows.size()))
            Present(Session.SetTimelinePosition(rows[static_cast<size_t>(row)].FrameStart));
    });
}

// Keeps pointers to both pages, so they must outlive this binding. The pointers are set before the
// closing ApplyOptions, which returns at once while either is null; that call takes over the
// pages' present values without waiting for a change.
void TMarkerPages::BindOptions(TChapterOptionsPage& chapters, TSubtitleOptionsPage& subtitles)
{
    ChapterOptions = &chapters;
    SubtitleOptions = &subtitles;
    for (QCheckBox* box : {chapters.SaveChapterImages, chapters.ChapterPointOnLastIFrame, subtitles.DispSubt})
        connect(box, &QCheckBox::toggled, this, &TMarkerPages::ApplyOptions);
    for (QComboBox* combo : {chapters.ChapterImageSize, chapters.ImageFilter})
        connect(combo, &QComboBox::currentIndexChanged, this, &TMarkerPages::ApplyOptions);
    connect(&subtitles, &TSubtitleOptionsPage::ColourChanged, this, &TMarkerPages::ApplyOptions);
    ApplyOptions();
}

void TMarkerPages::ApplyOptions()
{
    if (!ChapterOptions || !SubtitleOptions)
        return;
    // Starts from the session's current options because the pages do not hold all of them:
    // SecondLanguage is set by the language buttons and would be lost in a fresh structure.
    TMarkerOptions o = Session.MarkerOptions();
    o.Chapters.SaveChapterImages = ChapterOptions->SaveChapterImages->isChecked();
    o.Chapters.ChapterPointOnLastIFrame = ChapterOptions->ChapterPointOnLastIFrame->isChecked();
    // A combo box with no selection reports index -1, which becomes 0 here and for the filter
    // below.
    o.ChapterImageSize = std::max(0, ChapterOptions->ChapterImageSize->currentIndex());
    o.ImageFilter = std::max(0, ChapterOptions->ImageFilter->currentIndex());
    o.ShowSubtitlesDuringPlayback = SubtitleOptions->DispSubt->isChecked();
    // The page keeps the colour as stored (blue first); the overlay wants red first.
    const unsigned bgr = SubtitleOptions->SubtitleColour;
    // Swaps the outer bytes and keeps the middle one: 0x2080FF becomes 0xFF8020.
    o.SubtitleColour = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    Session.SetMarkerOptions(o);
    RefreshButtons();
    ShowOverlay();
}

// Redraws whatever the result says, so a failed command also leaves the pages matching the
// session. An empty Show callback is allowed and skips only the presentation.
void TMarkerPages::Present(const TCommandResult& result)
{
    if (Show)
        Show(result);
    Refresh();
}

// Also moves the grid to the session's selected chapter, for example record 3 to row 2. Filling
// stops that move from calling SelectChapter again, while the grid's handler still updates the
// picture. The row comparison avoids selecting a row that is already current.
void TMarkerPages::FrameShown(int64_t, int64_t)
{
    RefreshButtons();
    ShowOverlay();
    const int rec = Session.ChapterTable().Selected();
    if (rec > 0 && Chapters.ChapterGrid->currentRow() != rec - 1) {
        Filling = true;
        Chapters.ChapterGrid->selectRow(rec - 1);
        Filling = false;
    }
}

// Refills only the grid whose table changed, but updates the buttons for any table.
void TMarkerPages::TableChanged(const TTableChange& change)
{
    if (change.Table == TSessionTable::Chapters)
        FillChapters();
    else if (change.Table == TSessionTable::Subtitles)
        FillSubtitles();
    RefreshButtons();
}

void TMarkerPages::Refresh()
{
    FillChapters();
    FillSubtitles();
    RefreshButtons();
    ShowOverlay();
}

// Filling must cover the row count as well as the selection: removing rows can move the current
// cell, and that signal would otherwise change the session's selected chapter.
void TMarkerPages::FillChapters()
{
    const TChapterTable& t = Session.ChapterTable();
    QTableWidget* g = Chapters.ChapterGrid;
    Filling = true;
    g->setRowCount(t.RowCount());
    // Red: the frame numbers of a saved chapter list will be shifted.
    const QBrush ink = t.GridRed ? QBrush(Qt::red) : g->palette().text();
    for (int k = 0; k < t.RowCount(); ++k) {
        const TChapterRow& r = t.Rows()[static_cast<size_t>(k)];
        // The order here is the column order of the grid, and the loop below relies on there being
        // four entries.
        const QString cells[] = {QString::number(k + 1), QString::number(r.Frame), Q(r.TimeCode),
                                 r.Bitmap ? QStringLiteral("✓") : QString()};
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem* item = Cell(cells[c]);
            item->setForeground(ink);
            // The table deletes the item it replaces, so repeated fills do not pile up items.
            g->setItem(k, c, item);
        }
    }
    if (t.Selected() > 0)
        g->selectRow(t.Selected() - 1);
    Filling = false;
    // With record 3 of 12 selected the label reads "3 / 12"; an empty table leaves it blank.
    Chapters.ChapterTableStatusLabel->setText(t.IsEmpty() ? QString()
                                                          : QString("%1 / %2").arg(t.Selected()).arg(t.RowCount()));
    // Called directly because a refill that leaves the current row unchanged sends no
    // currentCellChanged.
    ShowChapterImage();
}

void TMarkerPages::ShowChapterImage()
{
    const TChapterTable& t = Session.ChapterTable();
    QLabel* view = Chapters.ChapterImage;
    const int rec = t.Selected();
    // A selected record 1 reads row 0. With no selection the pointer stays null and the label is
    // cleared below, so an earlier chapter's picture does not remain.
    const TChapterPicture picture = rec > 0 ? t.Rows()[static_cast<size_t>(rec - 1)].Bitmap : nullptr;
    if (!picture || picture->Empty()) {
        view->clear();
        return;
    }
    // The picture is kept as decoded, in the image's own layout.
    const QImage image(picture->Pixels.get(), picture->Width, picture->Height, picture->Stride, QImage::Format_RGB32);
    // Fits the picture into the label's present size and keeps its shape: 720 by 576 in a label of
    // 180 by 180 becomes 180 by 144.
    view->setPixmap(QPixmap::fromImage(image.scaled(view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TMarkerPages::FillSubtitles()
{
    const TSubTitleTable& t = Session.SubTitleTable();
    QTableWidget* g = Subtitles.SubtitleGrid;
    Filling = true;
    // The titles follow the frames/times toggle, in the cut grid's words of the interface
    // language.
    const TLanguageTexts lang(CurrentLanguageFile());
    // The column number belongs to the EditsGrid captions, not to this grid: column 1 here takes
    // caption 0 or 1, column 2 takes caption 2 or 3.
    const auto title = [&](int column, const char* builtin) {
        return new QTableWidgetItem(
            Q(lang.Text("EditsGrid.Columns[" + std::to_string(column) + "].Title.Caption", builtin)));
    };
    g->setHorizontalHeaderItem(1, ShowTimes ? title(1, "Start Time") : title(0, "Start Frame"));
    g->setHorizontalHeaderItem(2, ShowTimes ? title(3, "End Time") : title(2, "End Frame"));
    // A subtitle open for editing keeps its row, as it was, until it is saved or cancelled.
    const std::vector<TSubTitleRow> rows = t.SavedRows();
    g->setRowCount(static_cast<int>(rows.size()));
    for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
        const TSubTitleRow& r = rows[static_cast<size_t>(k)];
        g->setItem(k, 0, Cell(QString::number(k + 1)));
        g->setItem(k, 1, Cell(ShowTimes ? Q(r.TimeCodeStart) : QString::number(r.FrameStart)));
        g->setItem(k, 2, Cell(ShowTimes ? Q(r.TimeCodeEnd) : QString::number(r.FrameEnd)));
        // Both languages are filled in even though one column is hidden, so switching the language
        // needs no refill.
        g->setItem(k, 3, Cell(OneLine(r.TextLanguage1)));
        g->setItem(k, 4, Cell(OneLine(r.TextLanguage2)));
    }
    if (t.SavedRowSelected() > 0)
        g->selectRow(t.SavedRowSelected() - 1);
    Filling = false;
    // Runs after every fill, since the open row may have changed along with the table.
    ShowOpenTexts();
}

// With no open row both fields are emptied. RefreshButtons calls this too, so typed text must
// already have reached the session or the stored text would replace it.
void TMarkerPages::ShowOpenTexts()
{
    const TSubTitleRow* open = Session.SubTitleTable().OpenRow();
    for (auto [edit, language] : {std::pair{Subtitles.SubtitleText1, 1}, std::pair{Subtitles.SubtitleText2, 2}}) {
        const QString text = open ? Q(language == 1 ? open->TextLanguage1 : open->TextLanguage2) : QString();
        edit->setText(text);
    }
}

void TMarkerPages::RefreshButtons()
{
    // Takes one set of states for both pages, so all the controls reflect the same moment.
    const TCommandStates& states = Session.CommandStates();
    const TChapterControls& c = states.Chapters;
    Chapters.btChapterDelete->setEnabled(c.DeleteEnabled);
    Chapters.btGoToPreviousChapter->setEnabled(c.PreviousEnabled);
    Chapters.btGoToChapterPosition->setEnabled(c.GoToEnabled);
    Chapters.btGoToNextChapter->setEnabled(c.NextEnabled);
    Chapters.btAutoChapter->setEnabled(c.AutoEnabled);
    Chapters.btImportChapterList->setEnabled(c.ImportEnabled);
    Chapters.btSaveChapterList->setEnabled(c.SaveListEnabled);
    Chapters.btSaveChapterImage->setEnabled(c.SavePictureEnabled);

    const TSubtitleControls& s = states.Subtitles;
    Subtitles.btSubtitleStart->setEnabled(s.StartEnabled);
    Subtitles.btSubtitleEnd->setEnabled(s.EndEnabled);
    Subtitles.btAddEditSubtitleText->setEnabled(s.AddEditTextEnabled);
    Subtitles.btSaveSubtitle->setEnabled(s.SaveEnabled);
    Subtitles.btCancelCurrentSubtitle->setEnabled(s.CancelEnabled);
    Subtitles.btEditSubtitle->setEnabled(s.EditEnabled);
    Subtitles.btDeleteCurrentSubtitle->setEnabled(s.DeleteEnabled);
    Subtitles.btSaveSubtitles->setEnabled(s.SaveSubtitlesEnabled);
    Subtitles.btOpenSubtitles->setEnabled(states.Enabled(TCommandId::OpenSubtitles));
    Subtitles.btSubtitleToggleFrameAndTime->setEnabled(states.Enabled(TCommandId::SubtitlesPage));
    Subtitles.btSubtitleLanguage1->setEnabled(states.Enabled(TCommandId::SubtitleLanguage1));
    Subtitles.btSubtitleLanguage2->setEnabled(states.Enabled(TCommandId::SubtitleLanguage2));
    Subtitles.SubtitleGrid->setEnabled(s.GridEnabled);
    // The fields are enabled before the focus is moved, since a disabled widget cannot take it.
    // Focus moves only when typing changes from off to on; later calls leave a user who has gone
    // to the second field where they are.
    const bool typing = states.Enabled(TCommandId::TypeSubtitleText);
    Subtitles.SubtitleText1->setEnabled(typing);
    Subtitles.SubtitleText2->setEnabled(typing);
    // The text panel opens with the end mark as well as with its button: the typing goes there.
    if (typing && !Typing && Subtitles.isVisible())
        Subtitles.SubtitleText1->setFocus();
    // Stored even when the page is hidden, so showing the page later does not count as a fresh
    // opening and takes no focus.
    Typing = typing;
    ShowOpenTexts();
}

// Leaves the display untouched unless the session asks for an update. The stored CR LF line ends
// become plain LF for the display.
void TMarkerPages::ShowOverlay()
{
    const TSubtitleOverlay o = Session.SubtitleOverlay();
    if (o.Update)
        Display.SetSubtitleText(Q(o.Text).replace("\r\n", "\n"), o.Colour);
}

} // namespace fw
