/*
 * Draws a 204-pixel square cover from a seed, a diagonal two-colour gradient under seven
 * translucent circles and a white bar. It saves it as JPEG at quality 90, at full size and scaled
 * to 60 pixels, and the same seed always gives the same picture.
 */
#include "CoverArt.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

constexpr int kLargeSize = 204;
constexpr int kSmallSize = 60;

// Hue is the seed's bits from shift on, modulo 360; saturation comes from higher bits, 140 to 229.
QColor colorFrom(std::uint64_t seed, int shift, int lightness) {
    return QColor::fromHsl(int((seed >> shift) % 360), 140 + int((seed >> (shift + 9)) % 90),
                           lightness);
}

}  // namespace

bool writeCoverArt(const QString& directory, qint64 albumId, std::uint64_t seed) {
    QImage image(kLargeSize, kLargeSize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(0, 0, kLargeSize, kLargeSize);
    background.setColorAt(0, colorFrom(seed, 0, 70));
    background.setColorAt(1, colorFrom(seed, 20, 30));
    painter.fillRect(image.rect(), background);

    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        // Each circle mixes the seed with its index, so the seven differ in colour, radius (18 to
        // 87) and centre.
        const std::uint64_t s =
            seed * 6364136223846793005ULL + std::uint64_t(i) * 1442695040888963407ULL;
        QColor c = colorFrom(s, 7, 120 + int((s >> 40) % 90));
        c.setAlpha(70 + int((s >> 50) % 110));
        painter.setBrush(c);
        const int radius = 18 + int((s >> 33) % 70);
        painter.drawEllipse(QPoint(int((s >> 13) % kLargeSize), int((s >> 23) % kLargeSize)),
                            radius, radius);
    }
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawRect(QRect(14, kLargeSize - 26, 56 + int(seed % 60), 6));
    painter.end();

    const QString base = directory + QStringLiteral("/%1_").arg(albumId);
    // The large file is written first; if it fails, the small one is not attempted.
    return image.save(base + QStringLiteral("204.jpg"), "JPG", 90) &&
           image.scaled(kSmallSize, kSmallSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .save(base + QStringLiteral("60.jpg"), "JPG", 90);
}
