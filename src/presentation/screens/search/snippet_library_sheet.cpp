/*
 * Shows the snippet library as a dialog request: a filtered list of cards, with actions to create,
 * edit, delete and insert a snippet. The repository's watch delivers the full list into all_, and
 * refilter() derives shown_ from it and the filter text, then signals that cards() has new
 * content. Changes aren't written into the lists by hand; a deletion shows up through the watch.
 * The actions do nothing once the request is finished or when the collaborator they need is
 * absent.
 */
#include "presentation/screens/search/snippet_library_sheet.h"

#include "application/services/conversation_editor_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/snippet_repository.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

namespace corvane {

namespace {

constexpr int kPreviewLength = 220;

}  // namespace

SnippetLibrarySheetRequest::SnippetLibrarySheetRequest(SnippetLibrarySheetOptions options)
    : WorkspaceDialogRequest(Kind::SnippetLibrary, kDialogKey, QStringLiteral("Snippet library"), QString(), {}),
      options_(std::move(options))
{
    // Without a repository there is no watch, so the list stays empty.
    if (!options_.snippets) {
        return;
    }
    watch_ = options_.snippets->watchSnippets();
    // Passing this as context ends the connection with the request, so the lambda can't write to a
    // destroyed object.
    connect(watch_.get(), &WatchedQueryBase::changed, this, [this, watch = watch_.get()] {
        all_ = watch->value();
        refilter();
    });
}

SnippetLibrarySheetRequest::~SnippetLibrarySheetRequest() = default;

// Keeps the snippets whose title or content contains the filter, in their given order. A filter
// that normalises to nothing keeps them all. Both sides pass through the same normalisation, which
// lets the comparison itself be exact.
std::vector<Snippet> SnippetLibrarySheetRequest::filterSnippets(const std::vector<Snippet>& snippets,
                                                                const QString& filterText)
{
    const QString filter = TextNormalizer::normalizeComparableText(filterText);
    if (filter.isEmpty()) {
        return snippets;
    }
    std::vector<Snippet> kept;
    for (const Snippet& snippet : snippets) {
        if (TextNormalizer::normalizeComparableText(snippet.title).contains(filter, Qt::CaseSensitive)
            || TextNormalizer::normalizeComparableText(snippet.content).contains(filter, Qt::CaseSensitive)) {
            kept.push_back(snippet);
        }
    }
    return kept;
}

void SnippetLibrarySheetRequest::refilter()
{
    // shown_ must be replaced before the signal, since listeners that call cards() in response
    // read it.
    shown_ = filterSnippets(all_, filterText_);
    emit cardsChanged();
}

// Builds the cards from shown_ on each call; a usageCount of 3 gives the label "3 uses".
QVariantList SnippetLibrarySheetRequest::cards() const
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(shown_.size()));
    for (const Snippet& snippet : shown_) {
        list.append(QVariantMap{
            {QStringLiteral("id"), snippet.id},
            {QStringLiteral("title"), snippet.title},
            {QStringLiteral("preview"), TextNormalizer::previewText(snippet.content, kPreviewLength)},
            {QStringLiteral("usesLabel"), QString::number(snippet.usageCount) + QStringLiteral(" uses")},
            {QStringLiteral("included"), snippet.includeInNewPrompts},
            {QStringLiteral("deleteTooltip"), QStringLiteral("Delete ") + snippet.title},
        });
    }
    return list;
}

void SnippetLibrarySheetRequest::setFilterText(const QString& text)
{
    if (isFinished() || text == filterText_) {
        return;
    }
    filterText_ = text;
    refilter();
}

// Searches all_ rather than shown_, so a snippet hidden by the filter is still found. Returns a
// copy that later deliveries can't change.
std::optional<Snippet> SnippetLibrarySheetRequest::snippetById(const QString& snippetId) const
{
    for (const Snippet& snippet : all_) {
        if (snippet.id == snippetId) {
            return snippet;
        }
    }
    return std::nullopt;
}

void SnippetLibrarySheetRequest::newSnippet()
{
    if (isFinished() || !options_.onEditSnippet) {
        return;
    }
    // An empty optional asks the callback for a new snippet; editSnippet() passes an existing one.
    runDetached(options_.onEditSnippet(std::nullopt), QStringLiteral("new snippet"));
}

void SnippetLibrarySheetRequest::editSnippet(const QString& snippetId)
{
    std::optional<Snippet> snippet = snippetById(snippetId);
    if (isFinished() || !options_.onEditSnippet || !snippet) {
        return;
    }
    runDetached(options_.onEditSnippet(std::move(snippet)), QStringLiteral("edit snippet"));
}

void SnippetLibrarySheetRequest::deleteSnippet(const QString& snippetId)
{
    runDetached(deleteTask(snippetId), QStringLiteral("delete snippet"));
}

// Takes the id by value because the coroutine can outlive the caller's reference.
QCoro::Task<> SnippetLibrarySheetRequest::deleteTask(QString snippetId)
{
    if (isFinished() || !options_.snippets) {
        co_return;
    }
    // The watch drops the card once the row is gone.
    co_await options_.snippets->deleteSnippet(std::move(snippetId));
}

void SnippetLibrarySheetRequest::insert(const QString& snippetId)
{
    runDetached(insertTask(snippetId, false), QStringLiteral("insert snippet"));
}

void SnippetLibrarySheetRequest::insertAndClose(const QString& snippetId)
{
    runDetached(insertTask(snippetId, true), QStringLiteral("insert snippet"));
}

QCoro::Task<> SnippetLibrarySheetRequest::insertTask(QString snippetId, bool close)
{
    if (isFinished() || !options_.editor) {
        co_return;
    }
    // The sheet may be destroyed while the insertion is awaited, so both guards are taken before
    // the suspension and checked before any member is used again.
    QPointer<SnippetLibrarySheetRequest> self(this);
    LifetimeToken alive = guard_.token();
    co_await options_.editor->insertSnippet(std::move(snippetId));
    // A failed insertion throws above and leaves the sheet open.
    if (close && self && alive) {
        self->finish(std::nullopt);
    }
}

QCoro::Task<> showSnippetLibrarySheet(WorkspaceDialogHost* host, SnippetLibrarySheetOptions options)
{
    co_await WorkspaceDialogHost::open(host, std::make_unique<SnippetLibrarySheetRequest>(std::move(options)));
}

}  // namespace corvane
