// The small shapes of a search hit's title row, drawn by one item: the
// status dot at its start and the push pin after the title. A list builds
// a tile for every hit that scrolls in; one painted item here costs less
// to create than the half-dozen rectangles the shapes would take.
#pragma once

#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class SearchTileMarks : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Transparent (or invalid): no dot.
    Q_PROPERTY(QColor dotColor MEMBER dotColor_ NOTIFY marksChanged)
    Q_PROPERTY(double dotSize MEMBER dotSize_ NOTIFY marksChanged)
    Q_PROPERTY(double dotY MEMBER dotY_ NOTIFY marksChanged)
    Q_PROPERTY(bool pinned MEMBER pinned_ NOTIFY marksChanged)
    Q_PROPERTY(QColor pinColor MEMBER pinColor_ NOTIFY marksChanged)
    // The pin's top-left corner; it is 14 px square.
    Q_PROPERTY(QPointF pinPosition MEMBER pinPosition_ NOTIFY marksChanged)

public:
    static constexpr double kPinSize = 14;

    explicit SearchTileMarks(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

signals:
    void marksChanged();

private:
    QColor dotColor_;
    double dotSize_ = 10;
    double dotY_ = 0;
    bool pinned_ = false;
    QColor pinColor_ = Qt::black;
    QPointF pinPosition_;
};

}  // namespace corvane
