// The cards of the sync alerts page, one per staged conflict, in the order
// the conflict service gives. What a card says (titles, labels, meta lines,
// both snapshots pretty-printed) is made here; the snapshots only when a
// card first asks for them, so a long list opens without printing them all.
#pragma once

#include "infrastructure/database/app_database_tables.h"
#include "presentation/widgets/keyed_rows.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace corvane {

// The entity's and the conflict kind's labels as the page shows them.
QString syncConflictEntityLabel(SyncEntityType type);
QString syncConflictKindLabel(ConflictKind kind);

// What one card shows; computed from its entry.
struct SyncConflictCardText {
    QString title;
    QString subtitle;
    QStringList metaLabels;
    QStringList metaValues;
    bool repair = false;
    // The server withheld its snapshot: a hint replaces the remote section.
    bool remoteWithheld = false;
    // Empty when there is no section.
    QString remoteSnapshot;
    QString localSnapshot;
    QString explanation;

    static SyncConflictCardText of(const ConflictStagingEntry& entry);
};

class SyncConflictListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sync alerts page")

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        MetaLabelsRole,
        MetaValuesRole,
        RepairRole,
        RemoteWithheldRole,
        RemoteSnapshotRole,
        LocalSnapshotRole,
        ExplanationRole,
        AcknowledgingRole,
        OpeningRole,
    };
    Q_ENUM(Role)

    explicit SyncConflictListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(std::vector<ConflictStagingEntry> entries);
    std::optional<ConflictStagingEntry> entry(const QString& entryId) const;
    // The busy marks of the page: each card shows its own.
    void setBusy(const QSet<QString>& acknowledging, const QSet<QString>& opening);

private:
    struct Row {
        ConflictStagingEntry entry;
        bool operator==(const Row& other) const { return entry == other.entry; }
    };
    const SyncConflictCardText& textOf(int row) const;

    std::vector<Row> rows_;
    mutable QHash<QString, SyncConflictCardText> texts_;
    QSet<QString> acknowledging_;
    QSet<QString> opening_;
};

}  // namespace corvane
