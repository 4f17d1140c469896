#include "presentation/widgets/required_trimmed_text_validator.h"

namespace corvane {

QString requiredTrimmedTextError(const QString& text, bool enabled, const QString& message)
{
    if (!enabled || !text.trimmed().isEmpty()) {
        return {};
    }
    return message;
}

void RequiredTrimmedTextValidator::setMessage(const QString& message)
{
    if (m_message == message) {
        return;
    }
    m_message = message;
    emit messageChanged();
}

}  // namespace corvane
