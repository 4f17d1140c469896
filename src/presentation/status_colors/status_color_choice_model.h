// The five statuses as the colour page lists them (hero preview chips and the
// editor's selection chips): label, colour visual, whether the colour is the
// default one and whether the status is selected. The rows are fixed; a
// palette change updates only the rows whose values changed.
#pragma once

#include "domain/models/status_color_palette.h"
#include "presentation/status_colors/status_color_visual.h"

#include <QtCore/QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvane {

class StatusColorChoiceModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the colour settings state")

public:
    enum Role { StatusRole = Qt::UserRole + 1, LabelRole, VisualRole, UsesDefaultRole, SelectedRole };
    Q_ENUM(Role)

    explicit StatusColorChoiceModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void apply(const StatusColorPalette& palette, const QString& selectedStatus);

private:
    struct Row {
        QString status;
        QString label;
        quint32 color = 0;
        StatusColorVisual visual;
        bool usesDefault = true;
        bool selected = false;
    };
    std::vector<Row> rows_;
};

}  // namespace corvane
