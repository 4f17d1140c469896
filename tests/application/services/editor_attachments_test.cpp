/*
 * Runs the conversation editor against a real attachment store in a temporary library folder and
 * compares three places after each action: the database rows, the files on disk and the outbox of
 * changes waiting for sync. Attaching copies the sources into the library first and writes the
 * rows afterwards, so a failure at either stage has to take the copies back. Removing goes the
 * other way, row first and file second, so that a failed delete never leaves a row without its
 * file. A prompt row is created by its first attachment and goes again when its last content is
 * removed.
 */
#include "editor_test_fixture.h"

#include "core/utils/json.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <functional>

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

// ASSERT_TRUE leaves only this helper, not the test that called it. If the file cannot be opened,
// the test is marked as failed but carries on without the file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An editor with the library's attachment store in the test's folder.
class EditorAttachmentsTest : public EditorTest {
protected:
    // The attachments folder and the store must exist before the editor is built, because the
    // editor is handed a plain pointer to the store.
    void SetUp() override
    {
        EditorTest::SetUp();
        root = dir.filePath(QStringLiteral("library"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/attachments")));
        files = std::make_unique<AttachmentStorageService>(ids, AppStorageLayout(root));
        // These are borrowed pointers: the fixture keeps the ownership, so each object has to
        // outlive the editor.
        ConversationEditorService::Collaborators c;
        c.db = db.get();
        c.ids = &ids;
        c.clock = &clock;
        c.timers = &timers;
        c.dispatcher = dispatcher.get();
        c.attachmentFiles = files.get();
        editor = std::make_unique<ConversationEditorService>(c);
    }
    void TearDown() override
    {
        // The editor must go first. The store belongs to this class and would otherwise be
        // destroyed before the inherited editor that still points to it.
        editor.reset();
        EditorTest::TearDown();
    }

    // Puts the file beside the library folder, not in it, so that a source and its stored copy can
    // never be the same file.
    QString sourceFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("outside/") + name);
        writeFile(path, bytes);
        return path;
    }

    std::vector<Attachment> attachments(const QString& dialogId)
    {
        return await(db->execute([dialogId](SqlConnection& c) { return AttachmentRepository::listAttachments(c, dialogId); }));
    }
    // Counts the rows of all prompts, so a row written under the wrong prompt is noticed too.
    qint64 attachmentRowCount()
    {
        return await(db->execute([](SqlConnection& c) {
            return c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM attachments"))->integer(QStringLiteral("n"));
        }));
    }
    // Every file under the attachments folder (a copy that failed before
    // writing anything may leave its empty bucket folder).
    QStringList storedEntries()
    {
        QStringList entries;
        // Hidden and system entries are included so that a leftover temporary file or a FIFO would
        // show up as well, not just regular visible files.
        QDirIterator it(root + QStringLiteral("/attachments"), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            entries << it.next();
        }
        return entries;
    }
    // The stored path is relative to the library root and already begins with the attachments
    // folder.
    QString storedFile(const Attachment& row) { return root + QLatin1Char('/') + row.storagePath; }

    // A task with a persisted prompt holding text, opened in the editor.
    QString openPromptWithText(const QString& taskId)
    {
        await(editor->selectConversation(taskId));
        type(QStringLiteral("a prompt"));
        // Moving the timers on by the autosave delay is what writes the prompt row. Until then the
        // prompt exists only in the editor.
        advance(ConversationEditorService::autosaveDelayMs);
        return editor->context()->dialogId;
    }

    QString root;
    std::unique_ptr<AttachmentStorageService> files;
};

}  // namespace

TEST_F(EditorAttachmentsTest, AttachingADroppedPathCopiesTheFileAndWritesItsRow)
{
    const QString taskId = newTask();
    const QString dialogId = openPromptWithText(taskId);
    const QByteArray content("%PDF-1.4 a small document\n");
    const QString path = sourceFile(QStringLiteral("Screen Shot 1.PDF"), content);
    // A round time that is set just before attaching, so that the creation time and the task's
    // activity below can be traced to this one action.
    clock.setMs(2'000'000);

    // Empty paths are skipped.
    await(editor->attachPaths({QString(), path}));

    const std::vector<Attachment> rows = attachments(dialogId);
    // An assertion that stops the test, because front() on an empty vector is undefined.
    ASSERT_EQ(rows.size(), 1u);
    const Attachment& row = rows.front();
    EXPECT_EQ(row.originalFilename, QStringLiteral("Screen Shot 1.PDF"));
    EXPECT_EQ(row.sourceType, std::optional<QString>(QStringLiteral("drag_drop")));
    EXPECT_EQ(row.mimeType, std::optional<QString>(QStringLiteral("application/pdf")));
    EXPECT_EQ(row.fileSizeBytes, content.size());
    EXPECT_EQ(row.checksum,
              std::optional<QString>(QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())));
    EXPECT_EQ(row.createdAt, 2'000'000);
    // A managed name in a bucket folder, never the user's path.
    EXPECT_TRUE(row.storagePath.startsWith(QStringLiteral("attachments/"))) << row.storagePath.toStdString();
    // Spaces turn into underscores and the extension into lower case, behind a prefix that ends in
    // an underscore. The name as the user wrote it survives only in originalFilename.
    EXPECT_TRUE(row.storagePath.endsWith(QStringLiteral("_Screen_Shot_1.pdf"))) << row.storagePath.toStdString();
    QFile stored(storedFile(row));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), content);
    EXPECT_TRUE(QFile::exists(path));  // the source stays where it was

    EXPECT_EQ(editor->attachmentCount(), 1);
    // No mutation for the attachment itself; the task's activity is recorded.
    EXPECT_EQ(taskRow(taskId)->lastActivityAt, 2'000'000);
    bool activityRecorded = false;
    // The task may have several queued changes, so one that carries the new activity time is
    // enough.
    for (const PendingMutation& m : outboxFor(SyncEntityType::conversation, taskId)) {
        const OrderedJson fields = fieldsOf(m);
        // The key is looked up first because a const JSON object must not be indexed with a key it
        // lacks.
        activityRecorded = activityRecorded || (fields.contains("lastActivityAt") && fields["lastActivityAt"] == 2'000'000);
    }
    EXPECT_TRUE(activityRecorded);
}

TEST_F(EditorAttachmentsTest, AttachingToANewDraftCreatesThePromptRowFirst)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    // A new draft already has its id but no row, and the row created by attaching must take over
    // that same id.
    ASSERT_FALSE(dialogRow(dialogId).has_value());

    // No MIME type is given here, so the text/plain expected below has to be worked out by the
    // import.
    AttachmentImportSource first{.fileName = QStringLiteral("notes.txt"),
                                 .bytes = QByteArray("plain words"),
                                 .sourceType = QStringLiteral("file_picker")};
    // The declared image/png has to win over the .txt ending. The name repeats the first source's
    // on purpose, to force two different stored names.
    AttachmentImportSource second{.fileName = QStringLiteral("notes.txt"),
                                  .bytes = QByteArray("\x89PNG\r\n\x1a\n", 8),
                                  .mimeType = QStringLiteral("image/png"),
                                  .sourceType = QStringLiteral("photo_picker")};
    await(editor->attachSources({first, second}));

    const std::optional<Dialog> row = dialogRow(dialogId);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->draftText, QString());
    EXPECT_TRUE(editor->context()->isPersisted);
    EXPECT_EQ(editor->attachmentCount(), 2);
    const std::vector<Attachment> rows = attachments(dialogId);
    ASSERT_EQ(rows.size(), 2u);
    // Same name, two stored files.
    EXPECT_NE(rows[0].storagePath, rows[1].storagePath);
    QStringList types;
    for (const Attachment& a : rows) {
        types << a.mimeType.value_or(QStringLiteral("none")) + QLatin1Char('/') + a.sourceType.value_or(QString());
        EXPECT_TRUE(QFile::exists(storedFile(a)));
    }
    // The order of the rows is not part of what is checked, so the list is sorted: "image/..."
    // comes before "text/...".
    types.sort();
    EXPECT_EQ(types, (QStringList{QStringLiteral("image/png/photo_picker"), QStringLiteral("text/plain/file_picker")}));
    // No text checkpoint may follow: the prompt's create is recorded with its row.
    const std::vector<PendingMutation> queued = outboxFor(SyncEntityType::dialog, dialogId);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operation, PendingMutationOperation::create);
    EXPECT_EQ(fieldsOf(queued[0])["conversationId"], taskId.toStdString());
    EXPECT_EQ(fieldsOf(queued[0])["draftText"], "");

    // The autosave keeps a row that holds only attachments.
    type(QStringLiteral(" "));
    // The draft text is just a space at this point, so the attachments are what keeps the row.
    advance(ConversationEditorService::autosaveDelayMs);
    EXPECT_TRUE(dialogRow(dialogId).has_value());
}

TEST_F(EditorAttachmentsTest, AFailedCopyOrWriteLeavesNoRowAndNoFile)
{
    const QString taskId = newTask();
    // The prompt row is written before any attachment fails, so the failures below must leave it
    // alone.
    const QString dialogId = openPromptWithText(taskId);
    const QString good = sourceFile(QStringLiteral("good.txt"), "content");

    // The second source is missing: the first one's copy is taken back.
    EXPECT_ANY_THROW(await(editor->attachPaths({good, dir.filePath(QStringLiteral("missing.txt"))})));
    EXPECT_EQ(attachmentRowCount(), 0);
    EXPECT_EQ(storedEntries(), QStringList());
    EXPECT_EQ(editor->attachmentCount(), 0);

    // Neither a path nor bytes.
    EXPECT_ANY_THROW(await(editor->attachSources({AttachmentImportSource{.fileName = QStringLiteral("empty")}})));
    EXPECT_EQ(storedEntries(), QStringList());

    // A FIFO is refused at once, not waited on (its open would block until a writer came).
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // This has to succeed for the check to mean anything: with no FIFO there, the import would
    // throw for a missing file instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_ANY_THROW(await(editor->attachSources(
        {AttachmentImportSource{.fileName = QStringLiteral("pipe"), .sourcePath = fifo}})));
    EXPECT_EQ(storedEntries(), QStringList());

    // The row write fails after the copies.
    exec(QStringLiteral("CREATE TRIGGER refuse_attachments BEFORE INSERT ON attachments "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger lets both copies finish and then aborts the insert. The same path given twice
    // makes two stored files, and both have to be removed.
    EXPECT_ANY_THROW(await(editor->attachPaths({good, good})));
    EXPECT_EQ(attachmentRowCount(), 0);
    EXPECT_EQ(storedEntries(), QStringList());
    EXPECT_EQ(editor->attachmentCount(), 0);
    EXPECT_TRUE(dialogRow(dialogId).has_value());
}

TEST_F(EditorAttachmentsTest, RemovingAnAttachmentDeletesTheRowThenTheFile)
{
    const QString taskId = newTask();
    const QString dialogId = openPromptWithText(taskId);
    await(editor->attachPaths({sourceFile(QStringLiteral("a.txt"), "a"), sourceFile(QStringLiteral("b.txt"), "b")}));
    std::vector<Attachment> rows = attachments(dialogId);
    ASSERT_EQ(rows.size(), 2u);
    clock.setMs(3'000'000);

    // Either file may come first, since the checks follow rows[0] and rows[1]. These are copies
    // read before the removal, so they still tell where the file was after its row is gone.
    await(editor->removeAttachment(rows[0].id));
    EXPECT_FALSE(QFile::exists(storedFile(rows[0])));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(storedFile(rows[0])).absolutePath()));  // its emptied bucket too
    EXPECT_TRUE(QFile::exists(storedFile(rows[1])));
    EXPECT_EQ(attachments(dialogId).size(), 1u);
    EXPECT_EQ(editor->attachmentCount(), 1);
    EXPECT_TRUE(dialogRow(dialogId).has_value());  // it still holds text
    EXPECT_EQ(taskRow(taskId)->lastActivityAt, 3'000'000);

    // An unknown id changes nothing.
    await(editor->removeAttachment(QStringLiteral("no-such-attachment")));
    EXPECT_EQ(attachments(dialogId).size(), 1u);

    // A row delete that fails keeps the file the row still points at.
    exec(QStringLiteral("CREATE TRIGGER keep_attachments BEFORE DELETE ON attachments "
                        "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    // Were the file deleted first, this failure would leave a row that points at nothing.
    EXPECT_ANY_THROW(await(editor->removeAttachment(rows[1].id)));
    EXPECT_EQ(attachments(dialogId).size(), 1u);
    EXPECT_TRUE(QFile::exists(storedFile(rows[1])));
    EXPECT_EQ(editor->attachmentCount(), 1);
    // The trigger must go, or the last removal would fail as well.
    exec(QStringLiteral("DROP TRIGGER keep_attachments"));

    await(editor->removeAttachment(rows[1].id));
    EXPECT_FALSE(QFile::exists(storedFile(rows[1])));
    EXPECT_EQ(editor->attachmentCount(), 0);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/attachments")).isDir());  // the folder itself stays
}

TEST_F(EditorAttachmentsTest, RemovingTheLastContentOfAPromptRemovesItsRow)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    // Nothing has been typed, so this attachment is the only content of the prompt and the sole
    // reason its row exists.
    await(editor->attachPaths({sourceFile(QStringLiteral("only.txt"), "only")}));
    ASSERT_TRUE(dialogRow(dialogId).has_value());

    await(editor->removeAttachment(attachments(dialogId).front().id));
    EXPECT_FALSE(dialogRow(dialogId).has_value());
    // The editor stays on the prompt but treats it as an unsaved draft again, with nothing left to
    // write or to send.
    EXPECT_FALSE(editor->context()->isPersisted);
    EXPECT_FALSE(editor->context()->hasUnsavedChanges);
    EXPECT_EQ(editor->attachmentCount(), 0);
    EXPECT_TRUE(outboxFor(SyncEntityType::dialog, dialogId).empty());
    EXPECT_EQ(storedEntries(), QStringList());

    // Typing afterwards creates the prompt again.
    type(QStringLiteral("written later"));
    advance(ConversationEditorService::autosaveDelayMs);
    // The row comes back under the same id, because the editor kept its context when the row was
    // removed.
    ASSERT_TRUE(dialogRow(dialogId).has_value());
    EXPECT_EQ(dialogRow(dialogId)->draftText, QStringLiteral("written later"));
}

TEST_F(EditorAttachmentsTest, StoredPathsOutsideTheAttachmentsFolderAreNeverDeleted)
{
    const QString taskId = newTask();
    // The text keeps the prompt row in place through the loop. With attachments alone, the first
    // removal would delete the prompt that the next insert refers to.
    const QString dialogId = openPromptWithText(taskId);
    // This file lies inside the library but outside its attachments folder, so being under the
    // library root is not enough to be deleted.
    const QString victim = root + QStringLiteral("/precious.txt");
    writeFile(victim, "keep me");
    const QString outsideLibrary = sourceFile(QStringLiteral("elsewhere.txt"), "keep me too");
    // Relative, climbing, absolute and URL forms of the two files. The second begins with
    // "attachments/" and leaves it through "..", so comparing the prefix alone would not keep its
    // file. The third climbs out of the library folder to the file beside it.
    const QStringList hostile{QStringLiteral("precious.txt"),
                              QStringLiteral("attachments/../precious.txt"),
                              QStringLiteral("../outside/elsewhere.txt"),
                              victim,
                              outsideLibrary,
                              QStringLiteral("file://") + victim};
    for (int i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].toStdString());
        const QString id = QStringLiteral("hostile-") + QString::number(i);
        // The row is inserted directly because attaching always picks a storage path of its own.
        exec(QStringLiteral("INSERT INTO attachments (id, dialog_id, original_filename, file_size_bytes, storage_path, "
                            "created_at, updated_at) VALUES (?, ?, 'x.txt', 7, ?, 1, 1)"),
             {id, dialogId, hostile[i]}, {QStringLiteral("attachments")});
        await(editor->removeAttachment(id));
        EXPECT_TRUE(attachments(dialogId).empty());  // the row goes
        EXPECT_TRUE(QFile::exists(victim));          // the file it named stays
        EXPECT_TRUE(QFile::exists(outsideLibrary));
    }
}

// A prompt that loses its last attachment takes back its create while the
// server has not seen it. One the server may know keeps its bookkeeping and
// gets no delete: typing again brings back the same prompt.
TEST_F(EditorAttachmentsTest, RemovingAnAttachedOnlyPromptWithdrawsACreateNeverSent)
{
    // One state of the prompt's create at the moment its only attachment is removed, with the
    // bookkeeping expected afterwards.
    struct Case {
        const char* name;
        // Runs after attaching and before the removal, and brings the outbox and the sync metadata
        // into the state the case is named after.
        std::function<void(const QString& dialogId)> before;
        // Operation and status of each outbox row of the prompt afterwards.
        std::vector<std::string> outbox;
        bool metadataKept;
    };
    const std::vector<Case> cases = {
        {"create never sent", [](const QString&) {}, {}, false},
        {"create being sent",
         [this](const QString&) {
             // Marks the create as picked up for sending with one attempt made. It can no longer
             // be withdrawn, so it must still be in the outbox after the removal.
             exec(QStringLiteral("UPDATE pending_mutations SET status = 'processing', attempt_count = 1"), {},
                  {QStringLiteral("pending_mutations")});
         },
         {"create processing"}, true},
        {"known to the server",
         [this](const QString& dialogId) {
             // An empty outbox together with a known version 5 stands for a create the server has
             // accepted. The outbox must then stay empty, which shows that no delete is queued.
             exec(QStringLiteral("DELETE FROM pending_mutations"), {}, {QStringLiteral("pending_mutations")});
             setKnownVersion(SyncEntityType::dialog, dialogId, 5);
         },
         {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from an empty outbox and a new task, so the changes made by one case
        // cannot reach the next.
        exec(QStringLiteral("DELETE FROM pending_mutations"), {}, {QStringLiteral("pending_mutations")});
        const QString taskId = newTask();
        await(editor->selectConversation(taskId));
        const QString dialogId = editor->context()->dialogId;
        await(editor->attachPaths({sourceFile(QStringLiteral("only.txt"), "only")}));
        // The create must be queued before the case alters it, or the first case would pass
        // without anything having been withdrawn.
        ASSERT_EQ(outboxFor(SyncEntityType::dialog, dialogId).size(), 1u);
        c.before(dialogId);

        await(editor->removeAttachment(attachments(dialogId).front().id));
        ASSERT_FALSE(dialogRow(dialogId).has_value());
        std::vector<std::string> seen;
        for (const PendingMutation& row : outboxFor(SyncEntityType::dialog, dialogId)) {
            // Joins operation and status, as in "create processing", so one comparison covers the
            // number of rows, their order and their state.
            seen.push_back(toName(row.operation).toStdString() + ' ' + toName(row.status).toStdString());
        }
        EXPECT_EQ(seen, c.outbox);
        const std::optional<EntitySyncMeta> meta = await(db->execute([dialogId](SqlConnection& conn) {
            return EntitySyncMetaRepository::getByEntity(conn, SyncEntityType::dialog, dialogId);
        }));
        EXPECT_EQ(meta.has_value(), c.metadataKept);
        if (meta) {
            EXPECT_FALSE(meta->pendingDelete);
        }
    }

    // Without a sync address nothing is recorded at all.
    makeEditor(false);
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    await(editor->replaceCurrentTags({QStringLiteral("offline")}));
    // The id is read from the current context because the prompts of the loop belong to other
    // tasks.
    EXPECT_TRUE(outboxFor(SyncEntityType::dialog, editor->context()->dialogId).empty());
}
