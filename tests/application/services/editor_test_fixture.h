// A real library in a temporary folder and an editor service over it, on a
// fake clock and fake timers, with helpers that read the tables back.
#pragma once

#include "application/services/conversation_editor_service.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/library_fixture.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "support/fake_time.h"

#include <memory>

namespace corvane::testing {

class TestSyncDispatcher final : public ForegroundAutoSyncDispatcher {
public:
    explicit TestSyncDispatcher(bool enabled) : enabled_(enabled) {}
    QCoro::Task<> flushNowIfNeeded() override
    {
        // Counted whether or not the dispatcher is enabled, so a test with sync off can also tell
        // that a flush was requested.
        ++flushes;
        co_return;
    }
    bool isEnabled() const override { return enabled_; }
    int flushes = 0;

private:
    bool enabled_;
};

class EditorTest : public LibraryTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first because makeEditor() hands the library's database pointer to
        // the editor.
        LibraryTest::SetUp();
        makeEditor(true);
    }
    void TearDown() override
    {
        // The editor holds raw pointers to the database and the other collaborators, so it goes
        // before the base class takes the library down.
        editor.reset();
        LibraryTest::TearDown();
    }

    // Replaces the editor with a new one over the same library, clock and timers. A test calls it
    // again to switch sync off, or to see what a fresh service reads back. The new dispatcher
    // starts with a flush count of zero.
    void makeEditor(bool syncEnabled)
    {
        // The old editor must go before the next line destroys the dispatcher it points to.
        editor.reset();
        dispatcher = std::make_unique<TestSyncDispatcher>(syncEnabled);
        ConversationEditorService::Collaborators c;
        c.db = db.get();
        c.ids = &ids;
        c.clock = &clock;
        c.timers = &timers;
        c.dispatcher = dispatcher.get();
        c.lifecycle = &lifecycle;
        editor = std::make_unique<ConversationEditorService>(c);
    }

    // Types by replacing the composer's text, caret at the end.
    void type(const QString& text) { editor->composerController()->setText(text); }

    // Moves the fake time on and lets the work it started reach the database.
    void advance(qint64 ms)
    {
        timers.advance(ms);
        drain();
    }

    void drain()
    {
        // One round of settle() can start work that needs another, so several are run. Six is a
        // fixed number of rounds, not a check that nothing is left to do.
        for (int i = 0; i < 6; ++i) {
            settle();
        }
    }

    std::optional<Dialog> dialogRow(const QString& id)
    {
        return await(db->execute([id](SqlConnection& c) { return DialogRepository::getById(c, id); }));
    }
    std::optional<Conversation> taskRow(const QString& id)
    {
        return await(db->execute([id](SqlConnection& c) { return ConversationRepository::getById(c, id); }));
    }
    std::vector<PendingMutation> outboxFor(SyncEntityType type, const QString& id)
    {
        return await(db->execute(
            [type, id](SqlConnection& c) { return PendingMutationRepository::listForEntity(c, type, id); }));
    }
    QStringList ftsDialogIds(const QString& word)
    {
        // The word is bound as an FTS5 MATCH expression, so query syntax in it takes effect.
        // Without an ORDER BY, tests should not rely on the order of the ids.
        return await(db->execute([word](SqlConnection& c) {
            QStringList ids;
            for (const SqlRow& row : c.select(QStringLiteral("SELECT dialog_id FROM dialog_fts WHERE dialog_fts MATCH ?"),
                                              {word})) {
                ids << row.text(QStringLiteral("dialog_id"));
            }
            return ids;
        }));
    }
    QString newTask(const QString& projectId = QStringLiteral("project_no_project"))
    {
        const QString id = ids.newId();
        addTask(id, projectId, QStringLiteral("Task"));
        return id;
    }

    FakeTimerFactory timers{clock};
    AppLifecycleEvents lifecycle;  // tests emit on it
    // Declared before the editor, so that it is destroyed after it.
    std::unique_ptr<TestSyncDispatcher> dispatcher;
    std::unique_ptr<ConversationEditorService> editor;
};

inline OrderedJson fieldsOf(const PendingMutation& row)
{
    return parseJson(row.changedFieldsJson);
}

// Keys come back in the object's own iteration order, which lets a test compare their order as
// well as their presence.
inline std::vector<std::string> keysOf(const OrderedJson& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

}  // namespace corvane::testing
