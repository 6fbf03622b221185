#pragma once
// The Chapters page: chapter commands, the chapter grid and the current chapter's picture. The buttons start disabled;
// TMarkerPages binds them to the editor session.

#include <QWidget>

class QLabel;
class QTableWidget;
class QToolButton;

namespace fw {

class TChapterPage final : public QWidget {
    Q_OBJECT
public:
    enum : int { ImageWidth = 160, ImageHeight = 120 };   // the chapter picture's box

    explicit TChapterPage(QWidget* parent = nullptr);

    QWidget* ChapterPanel;
    QToolButton* btChapterAdd;
    QToolButton* btChapterDelete;
    QToolButton* btGoToPreviousChapter;
    QToolButton* btGoToChapterPosition;
    QToolButton* btGoToNextChapter;
    QToolButton* btAutoChapter;
    QToolButton* btImportChapterList;
    QToolButton* btSaveChapterList;
    QToolButton* btSaveChapterImage;
    QLabel* ChapterTableStatusLabel;
    QTableWidget* ChapterGrid;
    QLabel* ChapterImage;   // the picture of the grid's current chapter, shrunk to fit
};

} // namespace fw
