#pragma once
// What the cache page's lists share: the dark palette of their rows and
// header bars, the header buttons, the table set-up (one painted row per
// item, only the visible rows drawn) and the row images, parsed once. Main
// thread.

#include <QColor>
#include <QModelIndex>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class QPushButton;
class QTableView;
class QWidget;

namespace DownloadListLook {

inline constexpr int kRowHeight = 36;
inline constexpr int kButtonSide = 20;
// A list never gets narrower: every column fits in the window at its least size.
inline constexpr int kLeastWidth = 740;

inline const QColor kRowSelected(44, 44, 50);
inline const QColor kRowLine(34, 34, 38);
inline const QColor kTitleText(228, 228, 234);
inline const QColor kText(150, 150, 156);
inline const QColor kAccent(217, 47, 59);
inline const QColor kBarTrack(52, 52, 56);

// A header bar button ("全部开始" …); disabled until the list has rows.
QPushButton* makeHeaderButton(const QString& text, QWidget* parent);
// The bar that holds them, above the table.
QWidget* makeHeaderBar(QWidget* parent);
void setUpTable(QTableView* table);
// Stacks `list`'s header bar above its table, lets Delete (and Backspace)
// in the table run `remove` and Return (or Enter) run `open` on the
// current row, as a double click does.
void arrangeList(QWidget* list, QWidget* headerBar, QTableView* table,
                 const std::function<void()>& remove,
                 const std::function<void(const QModelIndex&)>& open);
// Draws the SVG `picture` (":/images/<picture>.svg") into `box`.
void drawPicture(QPainter* painter, const QString& picture, const QRectF& box);
// An image set's picture for a row button: "_hover" under the pointer, else "_up".
QString buttonPicture(const QString& imageName, bool underPointer);

}  // namespace DownloadListLook
