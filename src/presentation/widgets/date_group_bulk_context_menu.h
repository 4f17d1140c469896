// The two-row menu a right click on a group of collapsible day or section
// groups opens at the pointer: expand all or collapse all. Presses outside
// it close it and still reach the view beneath.
#pragma once

#include "presentation/widgets/workspace_menu_host.h"

namespace corvane {

class DateGroupBulkMenuSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration")
public:
    // Callers compare the index: 0 expands, anything greater collapses.
    enum Value { expandAll, collapseAll };
    Q_ENUM(Value)
};

struct DateGroupBulkMenuLabels {
    QString expandLabel = QStringLiteral("Expand all dates");
    QString collapseLabel = QStringLiteral("Collapse all dates");
};

class DateGroupBulkMenuRequest : public corvane::WorkspaceMenuRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showDateGroupBulkContextMenu")
    Q_PROPERTY(QString itemKeyPrefix READ itemKeyPrefix CONSTANT)
    Q_PROPERTY(QString expandLabel READ expandLabel CONSTANT)
    Q_PROPERTY(QString collapseLabel READ collapseLabel CONSTANT)

public:
    DateGroupBulkMenuRequest(QString itemKeyPrefix, QString menuKey, QPointF pointer, DateGroupBulkMenuLabels labels);

    QString itemKeyPrefix() const { return prefix_; }
    QString expandLabel() const { return labels_.expandLabel; }
    QString collapseLabel() const { return labels_.collapseLabel; }
    bool passesOutsidePresses() const override { return true; }
    QRectF cardRect(double windowWidth, double windowHeight) const override;

private:
    QString prefix_;
    QPointF pointer_;
    DateGroupBulkMenuLabels labels_;
};

QCoro::Task<std::optional<DateGroupBulkMenuSelection::Value>> showDateGroupBulkContextMenu(
    WorkspaceMenuHost* host, QString itemKeyPrefix, QString menuKey, QPointF scenePointer,
    DateGroupBulkMenuLabels labels = {});

}  // namespace corvane
