#include "presentation/screens/pane/attachment_strip_rows.h"

#include "infrastructure/media/attachment_open_service.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "presentation/screens/pane/dialog_timeline_metrics.h"

namespace corvane {

AttachmentStripRows::AttachmentStripRows(AttachmentRepository& repository, QString dialogId, QObject* parent)
    : QObject(parent), dialogId_(std::move(dialogId)), watch_(repository.watchAttachments(dialogId_))
{
    connect(watch_.get(), &WatchedQueryBase::changed, this, [this] { setRows(watch_->value()); });
}

AttachmentStripRows::~AttachmentStripRows() = default;

void AttachmentStripRows::setRows(std::vector<Attachment> rows)
{
    if (rows == rows_) {
        return;
    }
    rows_ = std::move(rows);
    emit rowsChanged();
}

QVariantList AttachmentStripRows::rowsVariant() const
{
    QVariantList list;
    for (const Attachment& row : rows_) {
        const AttachmentDescriptor descriptor{row.originalFilename, row.storagePath, row.mimeType};
        const AttachmentOpenStrategy strategy = AttachmentOpenResolver::resolve(descriptor);
        list.append(QVariantMap{
            {QStringLiteral("id"), row.id},
            {QStringLiteral("fileName"), row.originalFilename},
            {QStringLiteral("extension"), attachmentExtensionLabel(row.originalFilename)},
            {QStringLiteral("isImage"), strategy.previewType == AttachmentPreviewType::image},
            {QStringLiteral("storagePath"), row.storagePath},
            {QStringLiteral("mimeType"), row.mimeType.value_or(QString())},
        });
    }
    return list;
}

QVariantList AttachmentStripRows::collapsedRows() const
{
    QVariantList all = rowsVariant();
    if (all.size() > DialogTimelineLayoutMetrics::kCollapsedTileCount) {
        all.resize(DialogTimelineLayoutMetrics::kCollapsedTileCount);
    }
    return all;
}

int AttachmentStripRows::hiddenWhenCollapsed() const
{
    return std::max(0, count() - DialogTimelineLayoutMetrics::kCollapsedTileCount);
}

QString AttachmentStripRows::countLabel() const
{
    return rows_.empty() ? QString() : attachmentCountLabel(qint64(rows_.size()));
}

}  // namespace corvane
