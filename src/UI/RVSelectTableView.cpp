/*
 * Draws and runs the sidebar list from one static row table, in which some rows are group headings
 * and the rest are choosable items. The constructor adds one QListWidgetItem per table row in
 * table order, so a list row number is also an index into selectItems(), which RowDelegate relies
 * on for heights, icons and text. The delegate asks the view for downloadCount() on every paint of
 * the cache row, so updateDownloadNumbers() only has to repaint. Each selection change, whether
 * from a click or from selectRow(), posts RVOutlineSelectChangeNotification, and receivers read
 * selectedRow().
 */
#include "RVSelectTableView.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QSvgRenderer>

#include "Platform/NotificationCenter.h"
#include "UI/Widgets/FocusRing.h"
#include "UI/Widgets/RVButton.h"

namespace {

constexpr int kHeadingHeight = 44;
constexpr int kItemHeight = 30;
const QColor kSelectedText(175, 175, 175);
const QColor kText(74, 74, 74);
const QColor kHoverText(205, 205, 210);
const QColor kBadge(217, 47, 59);

class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(RVSelectTableView& table) : QStyledItemDelegate(&table), m_table(table) {}

    // Headings are 44 px tall and items 30 px; the 180 px width is only a hint.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {180, RVSelectTableView::selectItems().at(index.row()).header ? kHeadingHeight
                                                                             : kItemHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const RVSelectTableView::Row& row = RVSelectTableView::selectItems().at(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect box = option.rect;
        // The focus ring is inset 6 px at the sides and 1 px at top and bottom, and is drawn under
        // the content for headings and items alike.
        if (option.state & QStyle::State_HasFocus)
            FocusRing::paint(*painter, m_table, box.adjusted(6, 1, -6, -1));
        // A heading gets smaller grey text pushed 14 px down, with no icon and no badge; it
        // restores the painter before returning, which keeps save() and restore() paired.
        if (row.header) {
            QFont font = option.font;
            font.setPointSizeF(font.pointSizeF() * 0.85);
            painter->setFont(font);
            painter->setPen(QColor(110, 110, 116));
            painter->drawText(box.adjusted(20, 14, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              row.text());
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const bool hover = option.state & QStyle::State_MouseOver;
        // A selected row gets a dark fill and a 3 px bar inset 6 px at top and bottom, so the bar
        // is 18 px tall on a 30 px row.
        if (selected) {
            painter->fillRect(box, QColor(36, 36, 40));
            painter->fillRect(QRect(box.left(), box.top() + 6, 3, box.height() - 12), kBadge);
        }
        // The icon name is the row's image plus a state suffix, e.g. "cal" becomes "cal_hover"
        // when selected or under the pointer and "cal_up" otherwise; it is drawn 18×18 at 22 px
        // from the left.
        const QString picture =
            row.image + (selected || hover ? QStringLiteral("_hover") : QStringLiteral("_up"));
        QSvgRenderer(imagePath(picture))
            .render(painter, QRectF(box.left() + 22, box.top() + 6, 18, 18));
        painter->setPen(selected ? QColor(236, 236, 240)
                        : hover  ? kHoverText
                                 : QColor(150, 150, 156));
        // The text starts at 50 px to clear the icon and stops 40 px short of the right edge,
        // leaving room for the badge.
        painter->drawText(box.adjusted(50, 0, -40, 0), Qt::AlignLeft | Qt::AlignVCenter, row.text());
        // Only kCacheRow can carry a badge, and a count of zero or less draws none.
        const int count = index.row() == RVSelectTableView::kCacheRow ? m_table.downloadCount() : 0;
        if (count > 0) {
            const QString text = QString::number(count);
            QFont font = option.font;
            font.setPointSizeF(font.pointSizeF() * 0.8);
            painter->setFont(font);
            // The pill is at least 18 px wide, otherwise the text width plus 10; it is 16 px tall
            // with 8 px corners and sits 18 px in from the right edge, centred vertically.
            const int width = std::max(18, QFontMetrics(font).horizontalAdvance(text) + 10);
            const QRectF badge(box.right() - 18 - width, box.center().y() - 8, width, 16);
            painter->setPen(Qt::NoPen);
            painter->setBrush(kBadge);
            painter->drawRoundedRect(badge, 8, 8);
            painter->setPen(Qt::white);
            painter->drawText(badge, Qt::AlignCenter, text);
        }
        painter->restore();
    }

private:
    RVSelectTableView& m_table;
};

}  // namespace

// The order of this table fixes every row index, so kCacheRow (4) is the row with the "download"
// image; headings have an empty image. QT_TR_NOOP only marks the titles, and Row::text()
// translates them when shown.
const QList<RVSelectTableView::Row>& RVSelectTableView::selectItems() {
    static const QList<Row> rows = {
        {true, QT_TR_NOOP("发现音乐"), QString()},
        {false, QT_TR_NOOP("音乐日历"), QStringLiteral("cal")},
        {false, QT_TR_NOOP("文章专栏"), QStringLiteral("ess")},
        {true, QT_TR_NOOP("我的音乐"), QString()},
        {false, QT_TR_NOOP("缓存管理"), QStringLiteral("download")},
        {true, QT_TR_NOOP("我的收藏"), QString()},
        {false, QT_TR_NOOP("专辑收藏"), QStringLiteral("as")},
        {false, QT_TR_NOOP("文章收藏"), QStringLiteral("es")},
    };
    return rows;
}

RVSelectTableView::RVSelectTableView(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new RowDelegate(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::TabFocus);  // a click leaves the focus where it was
    // Lets the view follow the pointer with no button pressed, which the delegate's hover icon and
    // hover text colour depend on.
    setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(
        QStringLiteral("QListWidget { background: rgb(24,24,24); border: none; outline: none; }"));
    for (const Row& row : selectItems()) {
        auto* item = new QListWidgetItem(row.text(), this);
        // A heading keeps only ItemIsEnabled, so clicks and keys can never select it.
        if (row.header) item->setFlags(Qt::ItemIsEnabled);  // never selectable
    }
    // Fires for every change, including clearSelection() and setCurrentRow() from selectRow().
    connect(this, &QListWidget::itemSelectionChanged, this,
            [] { NotificationCenter::defaultCenter().post(RVOutlineSelectChangeNotification); });
}

void RVSelectTableView::setDownloadCount(std::function<int()> count) {
    // An empty function makes downloadCount() return 0; the repaint makes the badge show the new
    // source at once.
    m_count = std::move(count);
    updateDownloadNumbers();
}

void RVSelectTableView::updateDownloadNumbers() {
    // Only schedules a repaint; the delegate reads the count again while painting, so callers
    // invoke this whenever the number of downloads changes.
    viewport()->update();
}

int RVSelectTableView::selectedRow() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    // Single selection mode means the first selected item is the only one; -1 when nothing is
    // selected.
    return selected.isEmpty() ? -1 : row(selected.first());
}

void RVSelectTableView::selectRow(int row) {
    // Out-of-range rows and headings are ignored and leave the selection as it was, e.g.
    // selectRow(0) does nothing while selectRow(1) selects the second row; any negative row
    // clears.
    if (row >= 0 && (row >= count() || selectItems().at(row).header)) return;  // headings never
    if (row < 0) {
        clearSelection();
    } else {
        // ClearAndSelect drops any earlier selection and also makes the row current, which emits
        // itemSelectionChanged and so posts the notification.
        setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
}
