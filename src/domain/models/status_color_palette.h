// The user's colour for each of the five statuses: an immutable value that
// always holds exactly the known statuses, in canonical order, with opaque
// ARGB colours.
#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <utility>

namespace corvane {

class StatusColorPalette {
    Q_GADGET
    QML_VALUE_TYPE(statusColorPalette)
    Q_PROPERTY(bool isDefault READ isDefault)

public:
    // Status text -> ARGB colour, in canonical order.
    using Entries = QList<std::pair<QString, quint32>>;

    // Every status in its default colour.
    StatusColorPalette();

    // The map's colour for each known status, else its default; other keys
    // are ignored. Colours are made opaque: (colour & 0xFFFFFF) | 0xFF000000.
    static StatusColorPalette fromMap(const QMap<QString, qint64>& colors);
    static StatusColorPalette defaults() { return StatusColorPalette(); }

    // The colour of a known status; DialogStatus::colorOf for any other text
    // (OPEN's default colour, whatever this palette gives OPEN).
    Q_INVOKABLE quint32 accentHexOf(const QString& status) const;
    Q_INVOKABLE bool usesDefaultColor(const QString& status) const;
    bool isDefault() const;
    // This palette with one known status recoloured; unchanged for an unknown
    // status or when the opaque colour is already the present one.
    StatusColorPalette copyWithStatus(const QString& status, qint64 color) const;
    StatusColorPalette resetStatus(const QString& status) const;
    Entries toMap() const;

    bool operator==(const StatusColorPalette& other) const { return colors_ == other.colors_; }

private:
    std::array<quint32, 5> colors_;
};

size_t qHash(const StatusColorPalette& palette, size_t seed = 0);

}  // namespace corvane

Q_DECLARE_METATYPE(corvane::StatusColorPalette)
