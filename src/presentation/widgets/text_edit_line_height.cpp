#include "presentation/widgets/text_edit_line_height.h"

#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtQuick/QQuickTextDocument>

namespace corvane {

TextEditLineHeight::TextEditLineHeight(QObject* parent) : QObject(parent) {}

void TextEditLineHeight::setDocument(QQuickTextDocument* document)
{
    if (document == document_) {
        return;
    }
    disconnect(contentsConnection_);
    document_ = document;
    text_ = document ? document->textDocument() : nullptr;
    if (text_) {
        // New text arrives as one insertion; the format change it makes here
        // is an edit too, which `applying_` keeps from looping.
        contentsConnection_ = connect(text_, &QTextDocument::contentsChange, this, [this](int, int, int added) {
            if (added > 0) {
                apply();
            }
        });
    }
    apply();
    emit documentChanged();
}

void TextEditLineHeight::setLineHeight(double lineHeight)
{
    if (qFuzzyCompare(lineHeight, lineHeight_)) {
        return;
    }
    lineHeight_ = lineHeight;
    apply();
    emit lineHeightChanged();
}

void TextEditLineHeight::apply()
{
    // Text never given a height keeps its blocks untouched.
    if (applying_ || !text_ || text_->isEmpty() || (lineHeight_ <= 0 && !shaped_)) {
        return;
    }
    applying_ = true;
    shaped_ = lineHeight_ > 0;
    QTextBlockFormat format;
    if (lineHeight_ > 0) {
        format.setLineHeight(lineHeight_, QTextBlockFormat::FixedHeight);
    } else {
        format.setLineHeight(100, QTextBlockFormat::SingleHeight);
    }
    QTextCursor cursor(text_);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
    applying_ = false;
}

}  // namespace corvane
