// The small pictures of the search controls, drawn with QPainter at any
// size: the magnifier, the close cross, the tag, the up and down arrows,
// the add circle, the check mark and the folder.
#pragma once

#include "presentation/widgets/glyph_item.h"

namespace corvane {

class SearchGlyph : public corvane::GlyphItem {
    Q_OBJECT
    QML_ELEMENT
    // Kinds: "search", "close", "tag", "arrowUp", "arrowDown", "addCircle",
    // "check", "folder", "plus", "edit".

public:
    explicit SearchGlyph(QQuickItem* parent = nullptr);

protected:
    void paintGlyph(QPainter& painter) override;
};

}  // namespace corvane
