// Lays its visible children out in reading order on rows that wrap when the
// next child no longer fits, each row aligned left, centred or right as a
// whole. Qt Quick's Flow aligns only by reversing the order, which puts the
// first control on the last row.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtQuick/QQuickItem>

#include <vector>

namespace corvane {

enum class WrappedRowAlignment { left, center, right };

struct WrappedRows {
    std::vector<QPointF> positions;  // one per size, in order
    double height = 0;               // from the first row's top to the last row's bottom
    double widestRow = 0;
};

// Places boxes of the given sizes in order; a box wider than the width
// stands alone on its row. Children of a row share its top.
WrappedRows wrapRows(const std::vector<QSizeF>& sizes, double width, double spacing, double rowSpacing,
                     WrappedRowAlignment alignment);

class WrappedRowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(double rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY rowSpacingChanged)
    // Qt.AlignLeft, Qt.AlignHCenter or Qt.AlignRight.
    Q_PROPERTY(int alignment READ alignment WRITE setAlignment NOTIFY alignmentChanged)

public:
    explicit WrappedRowLayout(QQuickItem* parent = nullptr);

    double spacing() const { return spacing_; }
    void setSpacing(double spacing);
    double rowSpacing() const { return rowSpacing_; }
    void setRowSpacing(double spacing);
    int alignment() const { return alignment_; }
    void setAlignment(int alignment);

signals:
    void spacingChanged();
    void rowSpacingChanged();
    void alignmentChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);
    void relayout();

    double spacing_ = 0;
    double rowSpacing_ = 0;
    int alignment_ = Qt::AlignLeft;
};

}  // namespace corvane
