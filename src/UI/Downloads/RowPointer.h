#pragma once
// Follows the pointer over a list's rows for the buttons its delegate
// paints: hands the position to the delegate and repaints the rows it
// leaves and enters, and keeps a double click on a button from counting as
// a double click on the row. Main thread; a child of the table it watches.

#include <QModelIndex>
#include <QObject>
#include <QPoint>

#include <functional>

class QTableView;

class RowPointer : public QObject {
public:
    using SetPointer = std::function<void(const QPoint&)>;
    using IsButton = std::function<bool(const QModelIndex&, const QPoint&)>;

    RowPointer(QTableView* table, SetPointer setPointer, IsButton isButton);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveTo(const QPoint& position);

    QTableView* m_table;
    SetPointer m_setPointer;
    IsButton m_isButton;
    int m_row = -1;
};
