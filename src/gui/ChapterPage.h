#pragma once
// The Chapters page: chapter commands and the chapter grid. The buttons start disabled;
// TMarkerPages binds them to the editor session.

#include <QWidget>

class QLabel;
class QTableWidget;
class QToolButton;

namespace fw {

class TChapterPage final : public QWidget {
    Q_OBJECT
public:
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
};

} // namespace fw
