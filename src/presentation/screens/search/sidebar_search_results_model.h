// The rows of the sidebar's search results with exact extents: the section
// headers, the task hits (with the status, priority and done-day separators
// the organiser puts between them) and the snippet hits, each with the
// height its view has and its top, so the view builds only the rows near
// its viewport. The window model holds those rows.
//
// A tile's shown texts (the preview without marks, the highlights, the
// activity label) do not change its extent, so they are filled in only for
// the rows the window holds: a thousand hits cost what the view shows.
#pragma once

#include "presentation/widgets/keyed_rows.h"

#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {

struct SidebarSearchResultsRow {
    // "header", "task", "snippet", "status", "priority", "doneDay".
    QString kind;
    QString key;
    // Headers: "Tasks" or "Snippets" and "3 found".
    QString title;
    QString countText;
    // Tiles: what their texts are made from.
    QString previewSource;
    bool previewMarked = false;
    std::optional<qint64> activityAt;
    // Tiles: their shown texts, filled in by the decorator (see above).
    bool decorated = false;
    QString preview;
    QVariantList titleHighlights;
    QVariantList previewHighlights;
    QString activityLabel;
    QString trailingLabel;
    bool hasMetadata = false;
    qint64 priority = 3;
    bool showPriorityNumber = false;
    QString status;
    bool pinned = false;
    bool hasMenu = false;
    QString conversationId;
    QString dialogId;
    QString snippetId;
    // Separators.
    int count = 0;
    bool collapsed = false;
    QString dayKey;
    QString label;
    // Laid out by the state: the row's box (its spacing included) and where
    // its content starts inside it.
    double extent = 0;
    double padTop = 0;
    double titleRowHeight = 0;
    double top = 0;

    bool operator==(const SidebarSearchResultsRow& other) const = default;
};

class SidebarSearchResultsModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sidebar search")
    Q_PROPERTY(double totalExtent READ totalExtent NOTIFY layoutChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY layoutChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        TitleRole,
        CountTextRole,
        PreviewRole,
        TitleHighlightsRole,
        PreviewHighlightsRole,
        TrailingLabelRole,
        HasMetadataRole,
        ActivityLabelRole,
        PriorityRole,
        PriorityColorRole,
        ShowPriorityNumberRole,
        StatusRole,
        PinnedRole,
        HasMenuRole,
        ConversationIdRole,
        CountRole,
        CollapsedRole,
        DayKeyRole,
        LabelRole,
        ExtentRole,
        PadTopRole,
        TitleRowHeightRole,
        TopRole,
    };
    Q_ENUM(Role)

    // Fills in a tile's shown texts (a no-op for other rows).
    using Decorator = std::function<void(SidebarSearchResultsRow&)>;

    using KeyedListModel::KeyedListModel;

    void setDecorator(Decorator decorator) { decorator_ = std::move(decorator); }
    // The row as the view shows it.
    SidebarSearchResultsRow decorated(const SidebarSearchResultsRow& row) const;
    static bool isShownTextRole(int role);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    static QVariant roleValue(const SidebarSearchResultsRow& row, int role);
    static QHash<int, QByteArray> listRoleNames();

    // Rows already measured; the tops are summed here.
    void setRows(std::vector<SidebarSearchResultsRow> next);
    const std::vector<SidebarSearchResultsRow>& rows() const { return rows_; }
    const SidebarSearchResultsRow* rowByKey(const QString& key) const;
    double totalExtent() const { return total_; }
    // The row whose box holds the offset; -1 outside the rows.
    int indexAtOffset(double offset) const;

signals:
    void layoutChanged();

private:
    Decorator decorator_;
    std::vector<SidebarSearchResultsRow> rows_;
    mutable std::optional<QHash<QString, int>> indexByKey_;
    double total_ = 0;
};

class SidebarSearchResultsWindowModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sidebar search")

public:
    static constexpr double kBuffer = 300;

    explicit SidebarSearchResultsWindowModel(SidebarSearchResultsModel& all, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The viewport in the rows' coordinates.
    void setViewport(double offset, double height);
    // The shown texts changed (the highlights): the held rows are filled in again.
    void redecorate();
    const std::vector<SidebarSearchResultsRow>& rows() const { return rows_; }
    // The window whose swapped frames let the buffer's new rows in. While
    // one is followed, a change builds only the new rows that meet the
    // viewport before its frame (a delivery of hits paints sooner); the new
    // rows of the buffer around it follow after the frame. None: every row
    // is built at once.
    Q_INVOKABLE void followFrames(QObject* window);
    // Whether rows of the buffer wait for the next frame.
    bool isWaitingForFrame() const { return waiting_; }

public slots:
    void buildWaitingRows();

private:
    // keepDecorations: the rows are the same, only the viewport moved.
    // buildAll: the frame was swapped, the buffer's rows come in too.
    void refresh(bool keepDecorations, bool buildAll = false);

    SidebarSearchResultsModel& all_;
    std::vector<SidebarSearchResultsRow> rows_;
    double offset_ = 0;
    double height_ = 0;
    QMetaObject::Connection frames_;
    bool waiting_ = false;
};

}  // namespace corvane
