// The faces prompt text is drawn in, and its tab stops: the composer writes
// in a monospace face from a fixed list of families, and every view of a
// prompt's text puts tab stops every 4 columns.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtQml/qqmlregistration.h>

namespace corvane {

inline constexpr int kPromptTabWidth = 4;

// "Menlo", "Monaco", "Consolas", "Liberation Mono", "Courier New",
// "monospace": on Debian the list resolves to Liberation Mono
// (fonts-liberation2, installed by scripts/install-deps).
QStringList composerFontFamilies();
// The composer's face at a size, asking for a fixed pitch whatever resolves.
QFont composerFont(qreal pixelSize);
// Each tab replaced by the spaces up to the next multiple of `tabWidth`
// columns of its line, for views that cannot set their own tab stops.
QString expandTabStops(const QString& text, int tabWidth = kPromptTabWidth);

class AppFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AppFonts(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QFont composer(qreal pixelSize) const { return composerFont(pixelSize); }
};

}  // namespace corvane
