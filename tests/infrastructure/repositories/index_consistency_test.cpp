// The full-text index never lags a committed save: a snippet's row commits
// with the snippet, and a prompt's delayed refresh survives a crash and is
// done before the library closes.
#include "infrastructure/repositories/dialog_index_refresh.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "library_fixture.h"

#include <QtCore/QFile>

namespace corvane {
namespace {

using testing::await;

class IndexConsistencyTest : public testing::LibraryTest {
protected:
    // The files as a kill at this moment leaves them: copied by a job, so no
    // other job writes meanwhile. The copy's own write-ahead log holds every
    // commit so far.
    QString crashImage()
    {
        const QString source = db->path();
        const QString copy = dir.filePath(QStringLiteral("crash-%1.sqlite").arg(++crashes_));
        await(db->execute([source, copy](SqlConnection&) {
            for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
                if (QFile::exists(source + suffix) && !QFile::copy(source + suffix, copy + suffix)) {
                    throw std::runtime_error("could not copy the library");
                }
            }
        }));
        return copy;
    }

    static QStringList found(AppDatabase& database, const QString& sql)
    {
        return await(database.execute([sql](SqlConnection& c) {
            QStringList ids;
            for (const SqlRow& row : c.select(sql)) {
                ids << row.text(QStringLiteral("id"));
            }
            return ids;
        }));
    }

    static QStringList snippetsMatching(AppDatabase& database, const QString& word)
    {
        return found(database, QStringLiteral("SELECT snippet_id AS id FROM snippet_fts WHERE snippet_fts MATCH '%1'")
                                   .arg(word));
    }

    static QStringList dialogsMatching(AppDatabase& database, const QString& word)
    {
        return found(database, QStringLiteral("SELECT dialog_id AS id FROM dialog_fts WHERE dialog_fts MATCH '%1'")
                                   .arg(word));
    }

    int crashes_ = 0;
};

TEST_F(IndexConsistencyTest, ASavedSnippetIsFoundAfterACrashOrAnImmediateClose)
{
    SnippetRepository snippets(*db, ids, clock);

    // A kill right after the save's commit.
    auto save = snippets.saveSnippet({.title = QStringLiteral("Greeting"), .content = QStringLiteral("hello world")});
    const QString image = crashImage();
    const QString id = await(std::move(save));
    {
        AppDatabase reopened(image);
        EXPECT_EQ(snippetsMatching(reopened, QStringLiteral("hello")), QStringList{id});
    }

    // Deleting, then closing at once.
    auto removal = snippets.deleteSnippet(id);
    auto second = snippets.saveSnippet({.title = QStringLiteral("Farewell"), .content = QStringLiteral("goodbye")});
    db->close();
    EXPECT_NO_THROW(await(std::move(removal)));
    const QString secondId = await(std::move(second));

    AppDatabase reopened(db->path());
    EXPECT_EQ(snippetsMatching(reopened, QStringLiteral("hello")), QStringList());
    EXPECT_EQ(snippetsMatching(reopened, QStringLiteral("goodbye")), QStringList{secondId});
}

TEST_F(IndexConsistencyTest, APendingPromptRefreshSurvivesACrashAndIsDoneBeforeClose)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Work"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Task"));
    const auto saveAndMark = [this](const QString& dialogId, const QString& text) {
        run([=](SqlConnection& c) {
            DialogsCompanion row = DialogsCompanion::insert(dialogId, QStringLiteral("t1"), 1, 1);
            row.draftText = text;
            c.insertOnConflictUpdate(row);
            DialogIndexRefresh::markPending(c, dialogId);
        });
    };

    saveAndMark(QStringLiteral("d1"), QStringLiteral("alpha"));
    EXPECT_EQ(dialogsMatching(*db, QStringLiteral("alpha")), QStringList());
    {
        // The delayed refresh never ran: the next open does it.
        AppDatabase reopened(crashImage(), DialogIndexRefresh::upkeep());
        EXPECT_EQ(dialogsMatching(reopened, QStringLiteral("alpha")), QStringList{QStringLiteral("d1")});
        EXPECT_EQ(found(reopened, QStringLiteral("SELECT dialog_id AS id FROM dialog_fts_pending")), QStringList());
    }

    // The delayed refresh clears the mark with the refresh.
    DialogIndexRefresh refresh(*db);
    await(refresh.refresh(QStringLiteral("d1")));
    EXPECT_EQ(dialogsMatching(*db, QStringLiteral("alpha")), QStringList{QStringLiteral("d1")});
    EXPECT_EQ(found(*db, QStringLiteral("SELECT dialog_id AS id FROM dialog_fts_pending")), QStringList());

    // Saved again and closed before the refresh: the close does it.
    saveAndMark(QStringLiteral("d1"), QStringLiteral("beta"));
    saveAndMark(QStringLiteral("d2"), QStringLiteral("beta gamma"));
    db->close();
    AppDatabase reopened(db->path());
    EXPECT_EQ(dialogsMatching(reopened, QStringLiteral("alpha")), QStringList());
    QStringList betas = dialogsMatching(reopened, QStringLiteral("beta"));
    betas.sort();
    EXPECT_EQ(betas, (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}));
}

}  // namespace
}  // namespace corvane
