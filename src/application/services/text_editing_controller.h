// The text and selection of one search field, owned by the service that acts
// on it; the view writes into it and the service listens to every change.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

namespace corvane {

class TextEditingController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY valueChanged)
    Q_PROPERTY(int selectionStart READ selectionStart NOTIFY valueChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY valueChanged)

public:
    using QObject::QObject;

    const QString& text() const { return text_; }
    int selectionStart() const { return selectionStart_; }
    int selectionEnd() const { return selectionEnd_; }

    // The text with a collapsed selection at its end.
    void setText(const QString& text);
    Q_INVOKABLE void setSelection(int start, int end);
    // Text and selection at once; notifies when either changed.
    void setValue(const QString& text, int selectionStart, int selectionEnd);

signals:
    // Any change of the text or the selection.
    void valueChanged();

private:
    QString text_;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
};

}  // namespace corvane
