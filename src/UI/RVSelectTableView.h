#pragma once
// The sidebar: group headings and the rows that choose what the main area
// shows (pages by type, the cache view), with the icon of each row
// following hover and selection and a count badge on the cache row.
// Selection changes post RVOutlineSelectChangeNotification. Main thread.

#include <QListWidget>

#include <functional>

class RVSelectTableView : public QListWidget {
    Q_OBJECT

public:
    struct Row {
        bool header;
        const char* title;  // the source text; text() is what is shown
        QString image;
        QString text() const { return tr(title); }
    };
    static const QList<Row>& selectItems();
    static constexpr int kCacheRow = 4;

    explicit RVSelectTableView(QWidget* parent = nullptr);

    // The cache row's badge counts what this returns (unfinished downloads).
    void setDownloadCount(std::function<int()> count);
    void updateDownloadNumbers();
    int downloadCount() const { return m_count ? m_count() : 0; }
    int selectedRow() const;
    // Selects `row` alone (-1: none) without telling anyone but the notification.
    void selectRow(int row);

private:
    std::function<int()> m_count;
};
