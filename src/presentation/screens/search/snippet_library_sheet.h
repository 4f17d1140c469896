// The snippet library sheet: the snippets that are not archived, live, most
// recently updated first, narrowed by a case-sensitive filter on the title
// or else the content. A card inserts its snippet into the composer (keeping
// the sheet open or closing it), opens the editor above the sheet, or
// deletes the snippet at once.
#pragma once

#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "presentation/widgets/workspace_dialog_host.h"

#include <QtCore/QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class ConversationEditorService;
class SnippetRepository;

struct SnippetLibrarySheetOptions {
    SnippetRepository* snippets = nullptr;
    ConversationEditorService* editor = nullptr;
    // Opens the snippet editor above the sheet: the snippet, or none for a new one.
    std::function<QCoro::Task<>(std::optional<Snippet>)> onEditSnippet{};
};

class SnippetLibrarySheetRequest : public corvane::WorkspaceDialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showSnippetLibrarySheet")
    Q_PROPERTY(QString filterHint READ filterHint CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    // {id, title, preview, usesLabel, included, deleteTooltip} per shown snippet.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)

public:
    static inline const QString kDialogKey = QStringLiteral("snippetLibrarySheet");

    explicit SnippetLibrarySheetRequest(SnippetLibrarySheetOptions options);
    ~SnippetLibrarySheetRequest() override;

    QString filterHint() const { return QStringLiteral("Filter snippets"); }
    QString emptyText() const { return QStringLiteral("No snippets found."); }
    QVariantList cards() const;
    const std::vector<Snippet>& shown() const { return shown_; }

    // Keeps the snippets whose comparable title, or else content, contains
    // the comparable filter; case-sensitive, in the given order.
    static std::vector<Snippet> filterSnippets(const std::vector<Snippet>& snippets, const QString& filterText);

    Q_INVOKABLE void setFilterText(const QString& text);
    Q_INVOKABLE void newSnippet();
    Q_INVOKABLE void editSnippet(const QString& snippetId);
    Q_INVOKABLE void deleteSnippet(const QString& snippetId);
    Q_INVOKABLE void insert(const QString& snippetId);
    Q_INVOKABLE void insertAndClose(const QString& snippetId);
    // Awaitable forms (tests await them); errors reach the caller.
    QCoro::Task<> insertTask(QString snippetId, bool close);
    QCoro::Task<> deleteTask(QString snippetId);

signals:
    void cardsChanged();

private:
    void refilter();
    std::optional<Snippet> snippetById(const QString& snippetId) const;

    SnippetLibrarySheetOptions options_;
    std::unique_ptr<WatchedQuery<std::vector<Snippet>>> watch_;
    std::vector<Snippet> all_;
    std::vector<Snippet> shown_;
    QString filterText_;
};

// Completes when the sheet closes.
QCoro::Task<> showSnippetLibrarySheet(WorkspaceDialogHost* host, SnippetLibrarySheetOptions options);

}  // namespace corvane
