// One search hit's tile: the status dot, the title with its highlights, the
// pin, at the right the project name (or "Insert") above the last activity,
// and below a two-line preview with its highlights. Hovered, its surface
// leans half-way toward the selection look.
//
// As a row of the sidebar's results (SearchResultRowView.qml, which makes
// the row's values required) it stands at its computed extent: a hit's tile
// with 6 px below, or a section header or one of the task list's separators,
// made only for a row of that kind.
//
// A list builds one for every hit that scrolls in, and a delivery of hits
// builds a screenful of them before its frame: so the tile places and fills
// its parts from C++ as its values change, instead of a binding for each
// value of each part. The surface, the texts with highlights and the pin are
// made here; the view declares the plain texts, the dot and the pointer
// handlers with constant values only (SearchTile.qml), found by their names
// when the tile is complete.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtQuick/QQuickItem>

Q_MOC_INCLUDE("presentation/theme/app_theme_state.h")
Q_MOC_INCLUDE("presentation/status_colors/status_color_visuals.h")

class QVariantAnimation;

namespace corvane {

class AppSurfacePainter;
class AppThemeState;
class MatchHighlightedTextItem;
class PinMark;
class StatusColorVisuals;

class SearchTileItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged REQUIRED)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(QString preview READ preview WRITE setPreview NOTIFY contentChanged REQUIRED)
    // As MatchHighlightedText takes them.
    Q_PROPERTY(QVariant titleHighlights READ titleHighlights WRITE setTitleHighlights NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(QVariant previewHighlights READ previewHighlights WRITE setPreviewHighlights NOTIFY contentChanged
                   REQUIRED)
    Q_PROPERTY(QString trailingLabel READ trailingLabel WRITE setTrailingLabel NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(bool hasMetadata READ hasMetadata WRITE setHasMetadata NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(QString activityLabel READ activityLabel WRITE setActivityLabel NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(int priority READ priority WRITE setPriority NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(QColor priorityColor READ priorityColor WRITE setPriorityColor NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(bool showPriorityNumber READ showPriorityNumber WRITE setShowPriorityNumber NOTIFY contentChanged
                   REQUIRED)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(bool pinned READ pinned WRITE setPinned NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(bool hasMenu READ hasMenu WRITE setHasMenu NOTIFY hasMenuChanged REQUIRED)
    Q_PROPERTY(double titleRowHeight READ titleRowHeight WRITE setTitleRowHeight NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(corvane::AppThemeState* theme READ theme WRITE setTheme NOTIFY contentChanged REQUIRED)
    Q_PROPERTY(corvane::StatusColorVisuals* statusColors READ statusColors WRITE setStatusColors NOTIFY contentChanged
                   REQUIRED)
    // {title, preview, label, priorityNumber}: each {fontSize, fontWeight, letterSpacing, lineHeight}.
    Q_PROPERTY(QVariantMap styles READ styles WRITE setStyles NOTIFY contentChanged REQUIRED)
    // False: the item stands for another kind of row and draws none of this.
    Q_PROPERTY(bool showsTile READ showsTile WRITE setShowsTile NOTIFY showsTileChanged)
    // Set by the view's hover handler.
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    // A row of the results: "task", "snippet", "header", "status", "priority" or "doneDay".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY rowChanged)
    Q_PROPERTY(QString countText READ countText WRITE setCountText NOTIFY rowChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY rowChanged)
    Q_PROPERTY(bool collapsed READ collapsed WRITE setCollapsed NOTIFY rowChanged)
    Q_PROPERTY(QString dayKey READ dayKey WRITE setDayKey NOTIFY rowChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY rowChanged)
    // The row's box with its spacing (0: not a row, the height is the user's),
    // and where its content starts in it.
    Q_PROPERTY(double extent READ extent WRITE setExtent NOTIFY rowChanged)
    Q_PROPERTY(double padTop READ padTop WRITE setPadTop NOTIFY rowChanged)

public:
    explicit SearchTileItem(QQuickItem* parent = nullptr);
    ~SearchTileItem() override;

    const QString& key() const { return key_; }
    void setKey(const QString& v);
    const QString& title() const { return title_; }
    void setTitle(const QString& v);
    const QString& preview() const { return preview_; }
    void setPreview(const QString& v);
    const QVariant& titleHighlights() const { return titleHighlights_; }
    void setTitleHighlights(const QVariant& v);
    const QVariant& previewHighlights() const { return previewHighlights_; }
    void setPreviewHighlights(const QVariant& v);
    const QString& trailingLabel() const { return trailingLabel_; }
    void setTrailingLabel(const QString& v);
    bool hasMetadata() const { return hasMetadata_; }
    void setHasMetadata(bool v);
    const QString& activityLabel() const { return activityLabel_; }
    void setActivityLabel(const QString& v);
    int priority() const { return priority_; }
    void setPriority(int v);
    const QColor& priorityColor() const { return priorityColor_; }
    void setPriorityColor(const QColor& v);
    bool showPriorityNumber() const { return showPriorityNumber_; }
    void setShowPriorityNumber(bool v);
    const QString& status() const { return status_; }
    void setStatus(const QString& v);
    bool pinned() const { return pinned_; }
    void setPinned(bool v);
    bool hasMenu() const { return hasMenu_; }
    void setHasMenu(bool v);
    double titleRowHeight() const { return titleRowHeight_; }
    void setTitleRowHeight(double v);
    AppThemeState* theme() const { return theme_; }
    void setTheme(AppThemeState* v);
    StatusColorVisuals* statusColors() const { return statusColors_; }
    void setStatusColors(StatusColorVisuals* v);
    const QVariantMap& styles() const { return styles_; }
    void setStyles(const QVariantMap& v);
    bool showsTile() const { return showsTile_; }
    void setShowsTile(bool v);
    bool hovered() const { return hovered_; }
    void setHovered(bool v);

    const QString& kind() const { return kind_; }
    void setKind(const QString& v);
    const QString& countText() const { return countText_; }
    void setCountText(const QString& v);
    int count() const { return count_; }
    void setCount(int v);
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool v);
    const QString& dayKey() const { return dayKey_; }
    void setDayKey(const QString& v);
    const QString& label() const { return label_; }
    void setLabel(const QString& v);
    double extent() const { return extent_; }
    void setExtent(double v);
    double padTop() const { return padTop_; }
    void setPadTop(double v);

    // Half-way between a and b at 0.5, as the view's colour mixing does.
    static QColor mix(const QColor& a, const QColor& b, double t);

signals:
    void activated(const QString& key);
    void menuRequested(const QString& key, QPointF scenePoint);
    void keyChanged();
    void contentChanged();
    void hasMenuChanged();
    void showsTileChanged();
    void hoveredChanged();
    void rowChanged();
    void statusToggled(const QString& status);
    void dayToggled(const QString& dayKey);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    enum Dirty : unsigned {
        kTexts = 1,      // the title's and the preview's text and highlights
        kLabels = 2,     // the plain texts at the right
        kColours = 4,    // everything the theme or the palette colours
        kStyles = 8,     // fonts
        kPlaces = 16,    // geometry
        kAll = 31,
    };
    // Values change one after another as a row is bound: each marks what
    // it touches and the parts are brought up to date at once, before the
    // tile is read or drawn (at completion, or right away once complete).
    void touch(unsigned dirty);
    void apply();
    void place();
    void applySurfaceColour();
    void placeMarks();
    // A row's height, and the view of a row that is no hit.
    void applyRow();

    QString key_, title_, preview_, trailingLabel_, activityLabel_, status_;
    QVariant titleHighlights_, previewHighlights_;
    bool hasMetadata_ = false;
    int priority_ = 3;
    QColor priorityColor_;
    bool showPriorityNumber_ = false;
    bool pinned_ = false;
    bool hasMenu_ = false;
    double titleRowHeight_ = 0;
    QPointer<AppThemeState> theme_;
    QPointer<StatusColorVisuals> statusColors_;
    QMetaObject::Connection themeChanged_, paletteChanged_;
    QVariantMap styles_;
    bool showsTile_ = true;
    bool hovered_ = false;

    QString kind_, countText_, dayKey_, label_;
    int count_ = 0;
    bool collapsed_ = false;
    double extent_ = 0;
    double padTop_ = 0;
    QQuickItem* rowView_ = nullptr;
    QString rowViewKind_;

    unsigned dirty_ = kAll;
    bool complete_ = false;

    AppSurfacePainter* surface_ = nullptr;
    MatchHighlightedTextItem* titleText_ = nullptr;
    MatchHighlightedTextItem* previewText_ = nullptr;
    PinMark* pin_ = nullptr;  // made for the first pinned hit
    // Declared by the view.
    QQuickItem* dot_ = nullptr;
    QQuickItem* trailingText_ = nullptr;
    QQuickItem* activityText_ = nullptr;
    QQuickItem* priorityText_ = nullptr;

    // The surface's colour follows its target over 180 ms (made at the first change).
    QVariantAnimation* surfaceFade_ = nullptr;
    QColor surfaceTarget_;
    QColor fadeFrom_;
    // The view's pointer handlers, enabled as the row is a tile (with a menu).
    QObject* hoverHandler_ = nullptr;
    QObject* tapHandler_ = nullptr;
    QObject* menuTapHandler_ = nullptr;
    int handlersEnabled_ = -1;
};

}  // namespace corvane
