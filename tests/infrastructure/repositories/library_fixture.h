// A small real library for the prompt-side repository and search tests:
// projects, tasks, prompts, versions, tags, attachments and snippets written
// straight into the tables, and the full-text rows of prompts refreshed.
#pragma once

#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/search_repository.h"
#include "repository_test_fixture.h"

#include <QtCore/QStringList>

#include <future>
#include <optional>

namespace corvane::testing {

// Counts the results a watched query delivers.
inline void countDeliveries(WatchedQueryBase* watched, int* counter)
{
    // The counter is written through a plain pointer, so it has to stay valid for as long as the
    // signal can fire. Results delivered before this call are not counted.
    QObject::connect(watched, &WatchedQueryBase::changed, [counter] { ++*counter; });
}

// Each add helper writes in one transaction through run() and returns after it is done, so the
// next helper can build on its rows. Parents have to be added first: a dialog needs its task.
class LibraryTest : public RepositoryTest {
protected:
    void addProject(const QString& id, const QString& name)
    {
        run([=](SqlConnection& c) {
            c.insert(ProjectsCompanion::insert(id, name, TextNormalizer::normalizeTagName(name), 1, 1));
        });
    }

    void addTask(const QString& id, const QString& projectId, const std::optional<QString>& title,
                 qint64 updatedAt = 1, const std::optional<QString>& notes = std::nullopt)
    {
        run([=](SqlConnection& c) {
            // updatedAt fills two of the time arguments, so a test cannot set those two apart. A
            // title or notes of nullopt are passed on as they are.
            ConversationsCompanion row = ConversationsCompanion::insert(id, projectId, 1, updatedAt, updatedAt);
            row.title = title;
            row.taskNotes = notes;
            c.insert(row);
        });
    }

    void addDialog(const QString& id, const QString& taskId, const QString& draftText, qint64 sortOrder = 0,
                   qint64 createdAt = 1, qint64 updatedAt = 1)
    {
        run([=](SqlConnection& c) {
            DialogsCompanion row = DialogsCompanion::insert(id, taskId, createdAt, updatedAt);
            row.draftText = draftText;
            row.sortOrder = sortOrder;
            c.insert(row);
        });
    }

    void addVersion(const QString& dialogId, qint64 number, const QString& text, qint64 createdAt = 1)
    {
        run([=](SqlConnection& c) {
            // The id is built from the dialog and the number: dialog "d1" with number 3 gives
            // "d1-v3".
            c.insert(DialogVersionsCompanion::insert(dialogId + QStringLiteral("-v") + QString::number(number),
                                                     dialogId, number, text, QStringLiteral("MANUAL_SAVE_VERSION"),
                                                     createdAt));
        });
    }

    // Links the dialog to the tag of that name, creating the tag (id "tag-<name>").
    void tagDialog(const QString& dialogId, const QString& name)
    {
        run([=](SqlConnection& c) {
            const QString tagId = QStringLiteral("tag-") + name;
            // The lookup lets several dialogs share a tag: the first call creates it, later ones
            // only add their link.
            if (!c.selectFirst(QStringLiteral("SELECT id FROM tags WHERE id = ?"), {tagId})) {
                c.insert(TagsCompanion::insert(tagId, name, TextNormalizer::normalizeTagName(name), 1, 1));
            }
            c.insert(DialogTagsCompanion::insert(dialogId, tagId, 1));
        });
    }

    void addAttachment(const QString& id, const QString& dialogId, const QString& fileName)
    {
        run([=](SqlConnection& c) {
            // The path is derived from the id, and no file is written to disk.
            c.insert(AttachmentsCompanion::insert(id, dialogId, fileName, 10, QStringLiteral("attachments/") + id, 1, 1));
        });
    }

    void addSnippet(const QString& id, const QString& title, const QString& content, qint64 updatedAt = 1)
    {
        run([=](SqlConnection& c) {
            c.insert(SnippetsCompanion::insert(id, title, content, 1, updatedAt));
            // The index row is written in the same transaction as the snippet, so a snippet added
            // here can be searched at once.
            SearchRepository::syncSnippetIndex(c, id);
        });
    }

    void indexDialogs(const QStringList& dialogIds)
    {
        // addDialog does not refresh the index, so a search test passes its dialogs here after
        // writing them.
        run([=](SqlConnection& c) {
            for (const QString& id : dialogIds) {
                SearchRepository::syncDialogIndex(c, id);
            }
        });
    }

    template<typename F>
    void run(F fn)
    {
        // Waiting here makes the helpers synchronous, and an exception from fn reaches the test.
        // The wrapping in std::function requires fn to be copyable.
        await(db->transaction(std::function<void(SqlConnection&)>(std::move(fn))));
    }

    // Keeps the read-only worker busy until end(): a search posted meanwhile
    // has surely not finished, however fast the machine is.
    class ReaderHold {
    public:
        explicit ReaderHold(AppDatabase& db)
            : gate_(release_.get_future().share()),
              job_(db.readOnly(
                  [gate = gate_](SqlConnection&) {
                      gate.wait();
                      return 0;
                  },
                  makeCancellationToken()))
        {
        }
        // Ending the hold here too frees the worker when a test returns early from a failed
        // assertion.
        ~ReaderHold() { end(); }
        void end()
        {
            // The check makes a second call harmless, such as the destructor's after an explicit
            // end(). Setting the promise twice would throw.
            if (job_) {
                release_.set_value();
                await(std::move(*job_));
                job_.reset();
            }
        }

    private:
        // The declaration order matters, because members are initialised in it: gate_ takes its
        // future from release_, and the job started for job_ copies gate_.
        std::promise<void> release_;
        std::shared_future<void> gate_;
        std::optional<QCoro::Task<int>> job_;
    };

    qint64 count(const QString& sql, const SqlArgs& args = {})
    {
        // The query has to return at least one row with a column named "n", since the first row is
        // read without a check.
        return await(db->execute([sql, args](SqlConnection& c) { return c.selectFirst(sql, args)->integer(QStringLiteral("n")); }));
    }
};

}  // namespace corvane::testing
