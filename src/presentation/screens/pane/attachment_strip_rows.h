// The live attachment rows of one prompt as its strip shows them: watched
// while a card shows the prompt, in file-name order.
#pragma once

#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace corvane {

class AttachmentRepository;

class AttachmentStripRows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the card services")
    // Each row: {id, fileName, extension, isImage, storagePath, mimeType}.
    Q_PROPERTY(QVariantList rows READ rowsVariant NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(QString countLabel READ countLabel NOTIFY rowsChanged)
    // The tiles of a strip that does not show all: the first four rows, and
    // how many a "+n" tile stands for.
    Q_PROPERTY(QVariantList collapsedRows READ collapsedRows NOTIFY rowsChanged)
    Q_PROPERTY(int hiddenWhenCollapsed READ hiddenWhenCollapsed NOTIFY rowsChanged)

public:
    AttachmentStripRows(AttachmentRepository& repository, QString dialogId, QObject* parent = nullptr);
    ~AttachmentStripRows() override;

    const QString& dialogId() const { return dialogId_; }
    const std::vector<Attachment>& rows() const { return rows_; }
    QVariantList rowsVariant() const;
    int count() const { return int(rows_.size()); }
    QString countLabel() const;
    QVariantList collapsedRows() const;
    int hiddenWhenCollapsed() const;
    void setRows(std::vector<Attachment> rows);

signals:
    void rowsChanged();

private:
    QString dialogId_;
    std::vector<Attachment> rows_;
    std::unique_ptr<WatchedQuery<std::vector<Attachment>>> watch_;
};

}  // namespace corvane
