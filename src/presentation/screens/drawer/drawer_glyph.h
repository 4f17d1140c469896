// The drawer's small pictures, drawn with QPainter at any size: the row
// icons inside their badges, the chevrons, the drop-down arrow, the
// "blocked" mark of "no wallpaper" and the sync button's refresh arrow;
// the account screens use its lock, log-in and log-out marks, the composer
// its paper clip and image, the board's empty columns its inbox.
#pragma once

#include "presentation/widgets/glyph_item.h"

namespace corvane {

class DrawerGlyph : public corvane::GlyphItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DrawerGlyph(QQuickItem* parent = nullptr);

protected:
    void paintGlyph(QPainter& painter) override;
};

}  // namespace corvane
