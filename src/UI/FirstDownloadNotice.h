#pragma once
// The notice shown once when tracks are first cached from a page: a white
// panel over the main window, whose content is dimmed and blocked until the
// user answers "我知道了"; the answer posts RVDownloadMessageNotification
// (the window then shows the cache view). Main thread.

#include <QWidget>

class QPushButton;

class FirstDownloadNotice : public QWidget {
    Q_OBJECT

public:
    explicit FirstDownloadNotice(QWidget* mainWindow);
    void setWindowShow(bool show);
    bool isShown() const { return isVisible(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_panel;
};
