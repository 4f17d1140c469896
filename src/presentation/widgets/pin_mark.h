// The push pin of a pinned task, 14 px: a round head over a short crossbar
// and a needle, drawn by one item (three rectangles as items would be built
// in every tile of a list).
#pragma once

#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class PinMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY colorChanged)

public:
    static constexpr double kSize = 14;

    explicit PinMark(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

signals:
    void colorChanged();

private:
    QColor color_ = Qt::black;
};

}  // namespace corvane
