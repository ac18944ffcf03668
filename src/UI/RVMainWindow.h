#pragma once
// The main window's frame: sidebar on the left, title bar (history buttons,
// refresh, avatar and name) over the main area (`mainBox`, one content view
// at a time), control bar along the bottom. Layout only; the main window
// controller fills and drives it. Main thread.

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>

#include "UI/ControlBar.h"
#include "UI/RVSelectTableView.h"
#include "UI/Widgets/RVButton.h"

class RVMainWindow : public QWidget {
    Q_OBJECT

public:
    explicit RVMainWindow(QWidget* parent = nullptr);

    void setMenuBar(QWidget* menuBar);
    // Shows `view` as mainBox's one content view (added on first use).
    void showInMainBox(QWidget* view);
    QWidget* shownInMainBox() const { return mainBox->currentWidget(); }

    RVSelectTableView* sidebarOutlineView;
    RVButton* btnPreviousView;
    RVButton* btnNextView;
    RVButton* btnReload;
    QLabel* imageHeader;
    QToolButton* txtUserName;
    QStackedWidget* mainBox;
    QLabel* imgViewBackground;
    ControlBar* bottomBarView;

signals:
    void closing();

protected:
    void placeInTabOrder(QWidget* view);
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
