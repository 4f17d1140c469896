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

public:
    AttachmentStripRows(AttachmentRepository& repository, QString dialogId, QObject* parent = nullptr);
    ~AttachmentStripRows() override;

    const QString& dialogId() const { return dialogId_; }
    const std::vector<Attachment>& rows() const { return rows_; }
    QVariantList rowsVariant() const;
    int count() const { return int(rows_.size()); }
    QString countLabel() const;
    // The tiles shown: every row with showAll, else the first four; and how
    // many a "+n" tile stands for.
    Q_INVOKABLE QVariantList shownRows(bool showAll) const;
    Q_INVOKABLE int hiddenCount(bool showAll) const;
    void setRows(std::vector<Attachment> rows);

signals:
    void rowsChanged();

private:
    QString dialogId_;
    std::vector<Attachment> rows_;
    std::unique_ptr<WatchedQuery<std::vector<Attachment>>> watch_;
};

}  // namespace corvane
