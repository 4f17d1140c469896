#include "core/utils/masked_email.h"

namespace corvane {

std::optional<QString> maskedEmail(const std::optional<QString>& email)
{
    if (!email) {
        return std::nullopt;
    }
    const QString text = email->trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == text.size() - 1) {
        return std::nullopt;
    }
    const QString local = text.left(at);
    const QString domain = text.mid(at + 1);
    const QString localHead = local.size() > 2 ? local.left(2) : local.left(1);
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    QString domainHead;
    QString tail;
    if (dot < 0) {
        domainHead = domain;
    } else {
        // A dot at index 0 or 1 would otherwise show the whole domain before
        // the mask and again after it; keep at most the first character.
        domainHead = dot == 0 ? QString() : domain.left(1);
        tail = domain.mid(dot);
    }
    return localHead + QStringLiteral("***@") + domainHead + QStringLiteral("***") + tail;
}

}  // namespace corvane
