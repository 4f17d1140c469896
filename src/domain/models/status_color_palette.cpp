/*
 * Stores one colour per status in an array whose index is the status's canonical position. Lookups
 * turn a status text into that index, and texts without an index fall back to DialogStatus.
 * Colours from callers go through opaque() before they are stored or compared, and changes are
 * made on a copy.
 */
#include "domain/models/status_color_palette.h"

#include "core/dialog_status.h"

namespace corvane {

namespace {

// The cast keeps the low 32 bits, then the alpha byte is replaced: 0x112233 and 0x80112233 both
// become 0xFF112233.
quint32 opaque(qint64 color)
{
    return (static_cast<quint32>(color) & 0x00FFFFFFu) | 0xFF000000u;
}

}  // namespace

StatusColorPalette::StatusColorPalette()
{
    const QStringList& statuses = DialogStatus::canonicalOrder();
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        // The array has five slots and no bounds check, so canonicalOrder() must not grow without
        // it.
        colors_[i] = DialogStatus::colorOf(statuses[i]);
    }
}

StatusColorPalette StatusColorPalette::fromMap(const QMap<QString, qint64>& colors)
{
    StatusColorPalette palette;
    const QStringList& statuses = DialogStatus::canonicalOrder();
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        palette.colors_[i] = opaque(colors.value(statuses[i], DialogStatus::colorOf(statuses[i])));
    }
    return palette;
}

quint32 StatusColorPalette::accentHexOf(const QString& status) const
{
    const std::optional<int> index = DialogStatus::canonicalIndex(status);
    return index ? colors_[*index] : DialogStatus::colorOf(status);
}

bool StatusColorPalette::usesDefaultColor(const QString& status) const
{
    // True for an unknown status, since accentHexOf then returns the same default.
    return accentHexOf(status) == DialogStatus::colorOf(status);
}

bool StatusColorPalette::isDefault() const
{
    return *this == defaults();
}

StatusColorPalette StatusColorPalette::copyWithStatus(const QString& status, qint64 color) const
{
    const std::optional<int> index = DialogStatus::canonicalIndex(status);
    // The comparison uses the opaque form, so a colour that differs only in alpha counts as no
    // change.
    if (!index || colors_[*index] == opaque(color)) {
        return *this;
    }
    StatusColorPalette copy = *this;
    copy.colors_[*index] = opaque(color);
    return copy;
}

StatusColorPalette StatusColorPalette::resetStatus(const QString& status) const
{
    return copyWithStatus(status, DialogStatus::colorOf(status));
}

StatusColorPalette::Entries StatusColorPalette::toMap() const
{
    Entries entries;
    const QStringList& statuses = DialogStatus::canonicalOrder();
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        entries.append({statuses[i], colors_[i]});
    }
    return entries;
}

size_t qHash(const StatusColorPalette& palette, size_t seed)
{
    // The seed is chained through the entries in canonical order, so palettes with equal colours
    // hash alike.
    for (const auto& [status, color] : palette.toMap()) {
        seed = qHashMulti(seed, status, color);
    }
    return seed;
}

}  // namespace corvane
