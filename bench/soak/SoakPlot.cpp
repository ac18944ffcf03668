/*
 * Draws the sampler's per-process series as one PNG of five stacked panels that share a time axis:
 * RSS, private memory, the window's C heap (held from the system as a solid line, in use as a
 * dashed one), threads and fds. writeSoakPlot sizes the image from the panel count, finds the last
 * sample time for the x scale, and hands each panel's rectangle to drawPanel, which scales its own
 * y axis to the largest value across all processes. Colours go by a process's position in the
 * series, so a process has the same colour in every panel and in the legend.
 */
#include "SoakPlot.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

namespace {

constexpr int kWidth = 1600;
constexpr int kPanelHeight = 300;
constexpr int kLeft = 90;
constexpr int kRight = 260;  // the legend
constexpr int kTop = 40;

struct Panel {
    const char* title;
    std::function<double(const ProcessSample&)> value;
    std::function<double(const ProcessSample&)> second = {};  // a dashed line beside it
};

const QList<QColor> kColours = {QColor(0xd6, 0x27, 0x28), QColor(0x1f, 0x77, 0xb4),
                                QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f)};

// Rounds up to 1, 2, 5 or 10 times a power of ten, never below 1: for 38.85 the step grows to 10
// and the first multiple not below it is 50; any value up to 1 gives 1.
double niceCeiling(double value) {
    double step = 1;
    while (step * 10 < value) step *= 10;
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (step * m >= value) return step * m;
    return value;
}

void drawPanel(QPainter& p, const QRect& area, const Panel& panel,
               const QList<ProcessSeries>& series, const QList<SoakMark>& marks, double endSeconds,
               double warmUpEnd) {
    // Starting at 1 keeps the scale above zero when every value is zero or negative, so y() never
    // divides by zero.
    double top = 1;
    for (const ProcessSeries& process : series)
        for (const SamplePoint& point : process.points)
            top = std::max(top, panel.value(point.sample));
    // About 5% headroom keeps the highest line off the panel's top edge: a peak of 37 becomes
    // 38.85 and then a ceiling of 50.
    top = niceCeiling(top * 1.05);
    // Seconds map linearly from 0 to endSeconds across the panel; values are flipped so that
    // larger ones are drawn higher.
    const auto x = [&](double s) { return area.left() + s / endSeconds * area.width(); };
    const auto y = [&](double v) { return area.bottom() - v / top * area.height(); };

    p.fillRect(area, QColor(0xfa, 0xfa, 0xfa));
    // The warm-up is shaded from time 0 to warmUpEnd.
    p.fillRect(QRectF(QPointF(area.left(), area.top()), QPointF(x(warmUpEnd), area.bottom())),
               QColor(0xee, 0xee, 0xee));
    // Only marks whose text begins with "idle" or "outage" are drawn, such as SoakSession's
    // "outage begins" and "outage ends"; round marks are skipped.
    for (const SoakMark& mark : marks) {
        const bool idle = mark.what.startsWith(u"idle");
        const bool outage = mark.what.startsWith(u"outage");
        if (!idle && !outage) continue;
        p.setPen(
            QPen(outage ? QColor(0xd6, 0x27, 0x28) : QColor(0x9e, 0xc5, 0xe8), 1, Qt::DashLine));
        p.drawLine(QPointF(x(mark.seconds), area.top()), QPointF(x(mark.seconds), area.bottom()));
    }
    p.setPen(QColor(0xcc, 0xcc, 0xcc));
    // Five grid lines at 0, ¼, ½, ¾ and the top, each labelled in the left margin; the pen goes
    // black for the label and back to grey for the next line.
    for (int i = 0; i <= 4; ++i) {
        const double v = top * i / 4;
        p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y(v) - 8, kLeft - 8, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v, 'g', 4));
        p.setPen(QColor(0xcc, 0xcc, 0xcc));
    }
    const auto path = [&](const ProcessSeries& process,
                          const std::function<double(const ProcessSample&)>& value) {
        QPainterPath line;
        for (const SamplePoint& point : process.points) {
            const QPointF at(x(point.seconds), y(value(point.sample)));
            if (line.elementCount() == 0)
                line.moveTo(at);
            else
                line.lineTo(at);
        }
        return line;
    };
    int colour = 0;
    for (const ProcessSeries& process : series) {
        // The colour index moves on before the skip below, so it stays equal to the process's
        // legend row.
        const QColor ink = kColours[colour++ % kColours.size()];
        // A figure below nought is one not taken for this process.
        if (process.points.isEmpty() || panel.value(process.points.first().sample) < 0) continue;
        p.setPen(QPen(ink, 1.6));
        p.drawPath(path(process, panel.value));
        // Only the heap panel has a second function.
        if (!panel.second) continue;
        p.setPen(QPen(ink, 1.6, Qt::DashLine));
        p.drawPath(path(process, panel.second));
    }
    p.setPen(Qt::black);
    p.drawRect(area);
    QFont bold = p.font();
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(QPointF(area.left() + 6, area.top() - 8), QString::fromUtf8(panel.title));
    // Resets to a default font so the next panel's labels are not bold.
    p.setFont(QFont());
}

}  // namespace

bool writeSoakPlot(const QString& path, const QList<ProcessSeries>& series,
                   const QList<SoakMark>& marks, double warmUpEnd) {
    const QList<Panel> panels = {
        {"RSS (MB)", [](const ProcessSample& s) { return double(s.rssKb) / 1024; }},
        {"private memory (MB)", [](const ProcessSample& s) { return double(s.privateKb) / 1024; }},
        {"C heap of the window process: held from the system (upper) and in use (lower), MB",
         [](const ProcessSample& s) {
             // A negative figure stays negative (-1) instead of being scaled, so drawPanel's test
             // on the first sample still skips that process.
             return s.heapHeldKb < 0 ? -1.0 : double(s.heapHeldKb) / 1024;
         },
         [](const ProcessSample& s) {
             return s.heapInUseKb < 0 ? -1.0 : double(s.heapInUseKb) / 1024;
         }},
        {"threads", [](const ProcessSample& s) { return double(s.threads); }},
        {"open file descriptors", [](const ProcessSample& s) { return double(s.fds); }},
    };
    // Starting at 1 keeps x() from dividing by zero when there are no samples.
    double end = 1;
    for (const ProcessSeries& process : series)
        if (!process.points.isEmpty()) end = std::max(end, process.points.last().seconds);

    // The top margin, then 300 px per panel plus a 50 px gap, then 30 px for the axis caption:
    // with five panels, 40 + 5 × 350 + 30 = 1820 px.
    QImage image(kWidth, kTop + int(panels.size()) * (kPanelHeight + 50) + 30,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < panels.size(); ++i) {
        const QRect area(kLeft, kTop + i * (kPanelHeight + 50), kWidth - kLeft - kRight,
                         kPanelHeight);
        drawPanel(p, area, panels[i], series, marks, end, warmUpEnd);
    }
    const int bottom = image.height() - 16;
    p.drawText(
        QRectF(kLeft, bottom - 10, kWidth - kLeft - kRight, 20), Qt::AlignCenter,
        QStringLiteral("seconds (0 to %1); grey: warm-up; blue dashes: idle moments; red dashes: "
                       "service outage")
            .arg(end, 0, 'f', 0));
    int row = 0;
    for (const ProcessSeries& process : series) {
        // Legend rows sit 20 px apart in the right margin; their colours follow the same index as
        // drawPanel's lines.
        const int y = kTop + 10 + row * 20;
        p.fillRect(QRect(kWidth - kRight + 16, y, 14, 4), kColours[row % kColours.size()]);
        p.drawText(QPointF(kWidth - kRight + 36, y + 6),
                   QStringLiteral("%1 %2").arg(process.kind).arg(process.pid));
        ++row;
    }
    // False when the PNG cannot be saved.
    return image.save(path, "PNG");
}
