// The scope helper on its own (creation order, release order, refusals),
// then the real scopes over a real library folder.
#include "app/app_scope.h"
#include "app/scope_members.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/services/status_color_settings_controller.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "infrastructure/storage/attachment_storage_service.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

using namespace corvane;

namespace {

// Records its name when built and when destroyed.
struct Recorder {
    // The log is held by reference, so the entry written during destruction can still be read once
    // the recorder is gone.
    Recorder(QStringList& log, QString name) : log_(log), name_(std::move(name)) { log_ << u"+"_qs + name_; }
    ~Recorder() { log_ << u"-"_qs + name_; }
    QStringList& log_;
    QString name_;
};

// A small scope in the shape of the real ones: each accessor passes its own slot and a factory to
// the helper, which fills the slot on first lookup. The recorders turn building and releasing into
// a log that the tests compare.
struct TestScope {
    explicit TestScope(QStringList& log) : log_(log) {}
    Recorder& a() { return members.get(a_, [this] { return std::make_unique<Recorder>(log_, u"a"_qs); }); }
    // b needs a, so a is built (and released) first whatever the lookup order.
    Recorder& b()
    {
        return members.get(
            b_,
            [this] {
                // Looking a up inside b's factory finishes a before b exists. Release runs in
                // reverse, so b never outlives the member it needs.
                a();
                return std::make_unique<Recorder>(log_, u"b"_qs);
            },
            [this](Recorder&) { log_ << u"close b"_qs; });
    }
    Recorder& c() { return members.get(c_, [this] { return std::make_unique<Recorder>(log_, u"c"_qs); }); }
    Recorder* optional(bool present)
    {
        // The separate flag tells "decided, and absent" from "not asked yet"; the empty slot alone
        // looks the same in both cases.
        return members.getOptional(optional_, optionalDecided_, [this, present]() -> std::unique_ptr<Recorder> {
            return present ? std::make_unique<Recorder>(log_, u"optional"_qs) : nullptr;
        });
    }
    // Its factory asks for the very member being built. The helper has to notice this, or the
    // lookup would recurse without end.
    Recorder& loop() { return members.get(loop_, [this] { return std::make_unique<Recorder>(loop()); }); }

    QStringList& log_;
    std::unique_ptr<Recorder> a_, b_, c_, optional_, loop_;
    bool optionalDecided_ = false;
    // Declared last and therefore destroyed first, while the slots and the log reference still
    // exist.
    ScopeMembers members{u"test"_qs};
};

}  // namespace

TEST(ScopeMembers, BuildsOnFirstUseAndReleasesNewestFirst)
{
    QStringList log;
    {
        TestScope scope(log);
        EXPECT_TRUE(log.isEmpty());
        // Asking for c first and then b, which pulls in a, gives the build order c, a, b. Teardown
        // must then give b, a, c, with b's close step ahead of its destruction.
        scope.c();
        Recorder& b = scope.b();
        EXPECT_EQ(&scope.b(), &b);
        EXPECT_EQ(log, (QStringList{u"+c"_qs, u"+a"_qs, u"+b"_qs}));
        // Still three after the repeated lookup of b, which returned the existing object.
        EXPECT_EQ(scope.members.builtCount(), 3u);
        log.clear();
        scope.members.tearDown();
        EXPECT_EQ(log, (QStringList{u"close b"_qs, u"-b"_qs, u"-a"_qs, u"-c"_qs}));
        // Nothing is built again after the scope went away.
        EXPECT_THROW(scope.a(), ScopeTornDownError);
    }
    // Destroying the scope after an explicit teardown adds no entries, so nothing is released
    // twice, and the refused lookup of a built nothing.
    EXPECT_EQ(log.size(), 4);
}

TEST(ScopeMembers, OptionalMemberKeepsItsAnswerAndCyclesAreRefused)
{
    QStringList log;
    TestScope scope(log);
    EXPECT_EQ(scope.optional(false), nullptr);
    EXPECT_EQ(scope.optional(true), nullptr);  // decided once for the scope's life
    EXPECT_THROW(scope.loop(), std::logic_error);
    // The refused cycle must leave its slot empty, not half filled.
    EXPECT_EQ(scope.loop_, nullptr);
    // A failed lookup leaves the scope usable.
    EXPECT_NO_THROW(scope.a());
}

class RealScopes : public ::testing::Test {
protected:
    // Declared before the app scope, so the folder exists when the scope is built and is removed
    // only after the scope is gone.
    QTemporaryDir dir;
    AppScope app{dir.filePath(u"preferences.json"_qs)};
    QString root() const { return dir.filePath(u"library"_qs); }
};

TEST_F(RealScopes, WorkspaceLookupBuildsOnlyWhatItNeedsAndTearDownClosesTheDatabase)
{
    // The last argument is the generation that ends up in the key, here as "#0".
    auto storage = std::make_unique<StorageScope>(app, AppStorageLayout(root()), 0);
    EXPECT_EQ(storage->key(), root() + u"#0"_qs);
    auto workspace = std::make_unique<WorkspaceScope>(*storage);
    EXPECT_FALSE(QFileInfo::exists(root() + u"/data.sqlite"_qs));  // nothing opened before a lookup

    SnippetRepository& snippets = workspace->snippetRepository();
    EXPECT_EQ(&workspace->snippetRepository(), &snippets);
    // Reading a project needs the database, so the file that was absent above exists from here on.
    const Project project = corvane::testing::await(workspace->projectRepository().getDefaultProject());
    EXPECT_EQ(project.id, ProjectRepository::defaultProjectId());
    AppDatabase& db = storage->database();
    EXPECT_EQ(db.path(), root() + u"/data.sqlite"_qs);
    // The write-ahead log sits beside the database while a connection is open, which makes it a
    // visible sign of the open state; its absence is checked after teardown.
    EXPECT_TRUE(QFileInfo::exists(root() + u"/data.sqlite-wal"_qs));

    // The file store works on this scope's folder.
    EXPECT_EQ(storage->attachmentStorageService().layout().attachmentsDirectoryPath(), root() + u"/attachments"_qs);

    // The workspace scope is built on the storage scope, so it goes first, before the database
    // beneath it is closed.
    workspace.reset();
    storage->tearDown();
    // Closed: the last connection checkpointed and removed its write-ahead log.
    EXPECT_FALSE(QFileInfo::exists(root() + u"/data.sqlite-wal"_qs));
    // A late lookup must throw instead of quietly opening the library again.
    EXPECT_THROW(storage->database(), ScopeTornDownError);
}

TEST_F(RealScopes, AppScopeMembersAreSharedAndTheStatusColoursRestore)
{
    StatusColorSettingsController* colors = app.statusColorSettingsController();
    EXPECT_EQ(app.statusColorSettingsController(), colors);
    EXPECT_EQ(&app.preferences(), &app.preferences());
    // The restore finishes through the event loop, so the flag is awaited rather than read at
    // once.
    EXPECT_TRUE(corvane::testing::processEventsUntil([&] { return colors->isRestored(); }));
}
