// The application's logo tile: the accent gradient square with a small
// terminal window and a prompt sign, drawn for any edge length. The item
// leaves `margin` around the tile for its glow.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class HeaderIconPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double tileSize MEMBER tileSize_ NOTIFY appearanceChanged)
    Q_PROPERTY(double margin MEMBER margin_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientStart MEMBER gradientStart_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientEnd MEMBER gradientEnd_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor glow MEMBER glow_ NOTIFY appearanceChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY appearanceChanged)
    Q_PROPERTY(double shadowOffset READ shadowOffset NOTIFY appearanceChanged)
    Q_PROPERTY(double shadowBlur READ shadowBlur NOTIFY appearanceChanged)

public:
    explicit HeaderIconPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    double cornerRadius() const { return 0.36 * tileSize_; }
    double shadowOffset() const { return 0.18 * tileSize_; }
    double shadowBlur() const { return 0.52 * tileSize_; }
    // The glyph on a tile of w x h at the origin (sheen, window, prompt sign).
    static void paintGlyph(QPainter* painter, double w, double h, const QColor& glyphColor,
                           const QColor& highlightColor, const QColor& shadowColor);
    static void paintTile(QPainter* painter, const QRectF& tile, const QColor& start, const QColor& end,
                          const QColor& glow, double dpr);

signals:
    void appearanceChanged();

private:
    double tileSize_ = 28;
    double margin_ = 0;
    QColor gradientStart_ = QColor(0x0B, 0x5F, 0xFF);
    QColor gradientEnd_ = QColor(0x5B, 0x9D, 0xFF);
    QColor glow_ = QColor(0x0B, 0x5F, 0xFF, 0x22);
};

}  // namespace corvane
