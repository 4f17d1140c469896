// The push pin after a pinned hit's title, drawn by one item: a list builds
// a tile for every hit that scrolls in, and the three rounded rectangles of
// the pin as items would be built for every tile, pinned or not.
#pragma once

#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class SearchTileMarks : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor pinColor MEMBER pinColor_ NOTIFY marksChanged)

public:
    // The pin's square side.
    static constexpr double kPinSize = 14;

    explicit SearchTileMarks(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

signals:
    void marksChanged();

private:
    QColor pinColor_ = Qt::black;
};

}  // namespace corvane
