// The "required" check that dialog fields share: blank input is an error
// only once the dialog has decided to show validation, so a field the user
// has not tried to submit yet stays quiet.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The message when enabled and the text is empty after trimming; otherwise an empty string.
QString requiredTrimmedTextError(const QString& text, bool enabled, const QString& message);

// The same for a view: `error(field.text, showValidation)` gives the field's error text.
class RequiredTrimmedTextValidator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    explicit RequiredTrimmedTextValidator(QObject* parent = nullptr) : QObject(parent) {}

    QString message() const { return m_message; }
    void setMessage(const QString& message);

    Q_INVOKABLE QString error(const QString& text, bool enabled) const
    {
        return requiredTrimmedTextError(text, enabled, m_message);
    }

signals:
    void messageChanged();

private:
    QString m_message;
};

}  // namespace corvane
