// The PDF attachment preview: a document model with one row per page, and a
// page item that renders its page on the UI thread. Qt PDF's own viewer
// renders on the image loader's thread while the document is used on this
// one, which crashes now and then on Qt 6.4; here every call into the PDF
// engine happens on one thread.
#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <memory>

class QPdfDocument;

namespace corvane {

class AttachmentPreviewPdfDocument : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY loaded)
    // Null (nothing set), Ready or Error.
    Q_PROPERTY(Status status READ status NOTIFY loaded)

public:
    enum class Status { Null, Ready, Error };
    Q_ENUM(Status)
    enum Role { PageNumberRole = Qt::UserRole + 1, PageAspectRole };

    explicit AttachmentPreviewPdfDocument(QObject* parent = nullptr);
    ~AttachmentPreviewPdfDocument() override;

    const QUrl& source() const { return source_; }
    void setSource(const QUrl& source);
    int pageCount() const;
    Status status() const { return status_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The page drawn at `size` on a white ground; null for a page it lacks.
    QImage render(int page, QSize size) const;

signals:
    void sourceChanged();
    void loaded();

private:
    QUrl source_;
    std::unique_ptr<QPdfDocument> document_;
    Status status_ = Status::Null;
};

class AttachmentPreviewPdfPage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::AttachmentPreviewPdfDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    // Whether the current size has been drawn (for tests and placeholders).
    Q_PROPERTY(bool rendered READ rendered NOTIFY renderedChanged)

public:
    explicit AttachmentPreviewPdfPage(QQuickItem* parent = nullptr);

    AttachmentPreviewPdfDocument* document() const { return document_; }
    void setDocument(AttachmentPreviewPdfDocument* document);
    int page() const { return page_; }
    void setPage(int page);
    bool rendered() const { return !image_.isNull(); }

signals:
    void documentChanged();
    void pageChanged();
    void renderedChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    void invalidate();

    QPointer<AttachmentPreviewPdfDocument> document_;
    int page_ = -1;
    QImage image_;
    bool imageChanged_ = false;
};

}  // namespace corvane
