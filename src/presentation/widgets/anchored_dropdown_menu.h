// A short list of choices (or any content) in a floating card beside the
// control that opened it; completes with the chosen value, or with nothing
// when dismissed. Knows nothing of tasks or prompts.
#pragma once

#include "presentation/widgets/workspace_menu_host.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QKeyCombination>
#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtQml/QQmlComponent>

namespace corvane {

struct AnchoredDropdownMenuEntry {
    Q_GADGET
    QML_VALUE_TYPE(anchoredDropdownMenuEntry)
    Q_PROPERTY(QVariant value MEMBER value)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QVariantMap data MEMBER data)

public:
    QVariant value{};
    QString label{};
    // The row's objectName, so tests and the keyboard can find it.
    QString key{};
    // Whatever the caller's own row view reads.
    QVariantMap data{};
};

struct AnchoredDropdownMenuOptions {
    // Chords that close the menu (the ones of the shortcut that opened it).
    QList<QKeyCombination> dismissShortcutActivators{};
    double itemHeight = 36;
    QString menuKey{};
    double menuWidth = 220;
    // The caller's row view; the default row shows the label.
    QQmlComponent* rowDelegate = nullptr;
};

// The entries as rows for the list view: a row's roles are read only when
// it is built, so a long menu converts only the entries in view.
class AnchoredDropdownEntryModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { EntryRole = Qt::UserRole + 1, KeyRole, LabelRole, SelectedRole };

    AnchoredDropdownEntryModel(const QList<AnchoredDropdownMenuEntry>& entries, const QVariant& selected,
                               QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const QList<AnchoredDropdownMenuEntry>& entries_;
    const QVariant& selected_;
};

class AnchoredDropdownRequest : public corvane::WorkspaceMenuRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showAnchoredDropdownMenu")
    Q_PROPERTY(QAbstractItemModel* entryModel READ entryModel CONSTANT)
    Q_PROPERTY(QVariant selectedValue READ selectedValue CONSTANT)
    Q_PROPERTY(double itemHeight READ itemHeight CONSTANT)
    Q_PROPERTY(double menuWidth READ menuWidth CONSTANT)
    // The row that takes the focus when the menu opens; -1 for none.
    Q_PROPERTY(int initialFocusIndex READ initialFocusIndex CONSTANT)
    Q_PROPERTY(QQmlComponent* rowDelegate READ rowDelegate CONSTANT)
    Q_PROPERTY(QQmlComponent* content READ content CONSTANT)

public:
    // A list of entries.
    AnchoredDropdownRequest(QRectF anchor, QString barrierLabel, QVariant selected,
                            QList<AnchoredDropdownMenuEntry> entries, AnchoredDropdownMenuOptions options);
    // Any content in the same card.
    AnchoredDropdownRequest(QRectF anchor, QString barrierLabel, QQmlComponent* content, QString menuKey,
                            double width, double height);

    QAbstractItemModel* entryModel() const { return model_; }
    QVariant selectedValue() const { return selected_; }
    double itemHeight() const { return options_.itemHeight; }
    double menuWidth() const { return options_.menuWidth; }
    int initialFocusIndex() const;
    QQmlComponent* rowDelegate() const { return options_.rowDelegate; }
    QQmlComponent* content() const { return content_; }
    double requestedHeight() const { return height_; }

    QRectF cardRect(double windowWidth, double windowHeight) const override;
    Q_INVOKABLE bool isDismissChord(int key, int modifiers) const;
    Q_INVOKABLE void chooseEntry(int index);

private:
    QRectF anchor_;
    QVariant selected_;
    QList<AnchoredDropdownMenuEntry> entries_;
    AnchoredDropdownMenuOptions options_;
    QQmlComponent* content_ = nullptr;
    double height_ = 0;
    AnchoredDropdownEntryModel* model_ = nullptr;
};

// The list's card is entries x itemHeight + 12 tall (6 px above and below).
QCoro::Task<std::optional<QVariant>> showAnchoredDropdownMenu(WorkspaceMenuHost* host, QRectF anchor,
                                                              QString barrierLabel, QVariant selected,
                                                              QList<AnchoredDropdownMenuEntry> entries,
                                                              AnchoredDropdownMenuOptions options = {});

// The content's root has `required property WorkspaceMenuRequest request`
// and closes the menu with request.choose(value).
QCoro::Task<std::optional<QVariant>> showAnchoredDropdownSurface(WorkspaceMenuHost* host, QRectF anchor,
                                                                 QString barrierLabel, QQmlComponent* content,
                                                                 QString menuKey, double width, double height);

}  // namespace corvane
