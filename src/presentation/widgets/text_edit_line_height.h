// A line height for a TextEdit, which has no lineHeight property of its own:
// every block of its document gets a fixed line height, again whenever its
// text is replaced (setting the text drops block formats).
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QTextDocument>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickTextDocument>

namespace corvane {

class TextEditLineHeight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    // In pixels; 0 leaves the font's own line height.
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)

public:
    explicit TextEditLineHeight(QObject* parent = nullptr);

    QQuickTextDocument* document() const { return document_; }
    void setDocument(QQuickTextDocument* document);
    double lineHeight() const { return lineHeight_; }
    void setLineHeight(double lineHeight);

signals:
    void documentChanged();
    void lineHeightChanged();

private:
    void apply();

    QPointer<QQuickTextDocument> document_;
    QPointer<QTextDocument> text_;
    QMetaObject::Connection contentsConnection_;
    double lineHeight_ = 0;
    bool applying_ = false;
    bool shaped_ = false;
};

}  // namespace corvane
