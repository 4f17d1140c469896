// A real library on disk for the backup tests: an app directory with its
// database and attachment files, and ways to read both back for comparison.
#pragma once

#include "infrastructure/database/app_database.h"
#include "infrastructure/storage/app_storage_layout.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <memory>

namespace corvane::testing {

// Creates missing parent folders and replaces existing content. A file that cannot be opened is
// recorded as a failure without stopping the calling test.
inline void writeTestFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    file.write(content);
}

// A missing or unreadable file gives the same empty array as an empty file, so a comparison proves
// something only when the expected content is not empty.
inline QByteArray readTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and folder below root (links as links), with the SHA-256 of
// each file: equal maps mean byte-identical trees.
inline QMap<QString, QString> treeOf(const QString& root, const QStringList& skipNames = {})
{
    QMap<QString, QString> tree;
    // Hidden and System bring in dot files and broken links, which would otherwise be missed.
    // Links are not followed, since FollowSymlinks is not set, so a link to a parent folder cannot
    // cause a loop.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Matches the bare name at any depth and leaves out only that entry: the iterator still
        // descends into a skipped folder.
        if (skipNames.contains(info.fileName())) {
            continue;
        }
        const QString relative = QDir(root).relativeFilePath(path);
        // Must be asked before isDir(), which looks through a link and would report a link to a
        // folder as a folder.
        if (info.isSymLink()) {
            tree.insert(relative, QStringLiteral("link:") + info.symLinkTarget());
        } else if (info.isDir()) {
            tree.insert(relative, QStringLiteral("folder"));
        } else {
            tree.insert(relative,
                        QString::fromLatin1(QCryptographicHash::hash(readTestFile(path), QCryptographicHash::Sha256).toHex()));
        }
    }
    return tree;
}

// The content rows of a library file, as text, read with plain SQLite.
inline QStringList contentRowsOf(const QString& databasePath)
{
    QStringList rows;
    sqlite3* db = nullptr;
    // The row "cannot open" keeps an unreadable file from comparing equal to an empty library.
    // SQLite usually hands out a handle even when opening fails, so it is closed here as well.
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open")};
    }
    // Each query has a fixed order, so equal content gives equal lists however the rows are
    // stored. The project with the fixed id is left out, as are the mutation queue and the sync
    // binding, which are not library content.
    for (const char* query :
         {"SELECT * FROM projects WHERE id <> 'project_no_project' ORDER BY id", "SELECT * FROM conversations ORDER BY id",
          "SELECT * FROM dialogs ORDER BY id", "SELECT * FROM dialog_versions ORDER BY id",
          "SELECT * FROM tags ORDER BY id", "SELECT * FROM dialog_tags ORDER BY dialog_id, tag_id",
          "SELECT * FROM snippets ORDER BY id", "SELECT * FROM attachments ORDER BY id"}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // sqlite3_column_text returns a null pointer for an SQL NULL, which is written as
                // the word NULL to tell it from an empty string.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                values << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            // Word 3 of the query, counted from 0, is the table name, so a row of "SELECT * FROM
            // tags ..." starts with "tags:" and cannot be mistaken for one of another table.
            rows << QString::fromUtf8(query).section(QLatin1Char(' '), 3, 3) + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

inline qint64 countRows(const QString& databasePath, const QString& table)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    // Stays -1 when the file, the table or the query fails, so an error is never taken for an
    // empty table.
    qint64 count = -1;
    if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).toUtf8().constData(), -1, &statement, nullptr)
            == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        count = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// Fills an open library with a little of everything, tagged with `label`.
inline void fillLibrary(AppDatabase& db, const QString& appRoot, const QString& label)
{
    // arg() replaces every %1, so the label "old" gives p-old, c-old, d1-old and so on, and two
    // labels never share these ids. Parents are inserted before the rows that refer to them. The
    // mutation takes the next free sequence number; on an empty queue MAX is NULL, COALESCE makes
    // it 0, and the row gets 1.
    const QString sql = QStringLiteral(
        "INSERT INTO projects (id, name, normalized_name, created_at, updated_at) VALUES ('p-%1', 'Project %1', 'project %1', 1, 1);"
        "INSERT INTO conversations (id, project_id, title, created_at, updated_at, last_activity_at) "
        "VALUES ('c-%1', 'p-%1', 'Task %1', 1, 2, 3);"
        "INSERT INTO dialogs (id, conversation_id, draft_text, created_at, updated_at) VALUES "
        "('d1-%1', 'c-%1', 'First prompt %1', 1, 1), ('d2-%1', 'c-%1', 'Second prompt %1', 2, 2);"
        "INSERT INTO dialog_versions (id, dialog_id, version_number, text, reason, created_at) "
        "VALUES ('v-%1', 'd1-%1', 1, 'Saved %1', 'MANUAL_SAVE_VERSION', 1);"
        "INSERT INTO tags (id, name, normalized_name, created_at, updated_at) VALUES ('t-%1', 'Tag %1', 'tag %1', 1, 1);"
        "INSERT INTO dialog_tags (dialog_id, tag_id, created_at) VALUES ('d1-%1', 't-%1', 1);"
        "INSERT INTO snippets (id, title, content, created_at, updated_at) VALUES ('s-%1', 'Snippet', 'Body %1', 1, 1);"
        "INSERT INTO attachments (id, dialog_id, original_filename, file_size_bytes, storage_path, created_at, updated_at) "
        "VALUES ('a-%1', 'd1-%1', 'notes.txt', 4, 'attachments/ab/a-%1_notes.txt', 1, 1);"
        "INSERT INTO pending_mutations (client_mutation_id, entity_type, entity_id, operation, changed_fields_json, "
        "created_at, updated_at, local_enqueue_seq) SELECT 'm-%1', 'project', 'p-%1', 'create', '{}', 1, 1, COALESCE(MAX(local_enqueue_seq), 0) + 1 "
        "FROM pending_mutations;"
        "INSERT OR REPLACE INTO library_sync_binding (binding_key, account_id, bound_at) VALUES ('current_library', 'acc-%1', 1);")
                            .arg(label);
    // The job holds its own copy of the script, and the await makes sure the rows are in before
    // the files are written.
    auto job = [sql](SqlConnection& c) { c.executeScript(sql); };
    await(db.execute(job));
    // The path matches the storage_path of the attachment row above, so row and file belong
    // together. The label as content makes the files of two libraries differ.
    writeTestFile(appRoot + QStringLiteral("/attachments/ab/a-%1_notes.txt").arg(label), label.toUtf8());
    writeTestFile(appRoot + QStringLiteral("/logs/corvane.log"), "log of " + label.toUtf8() + "\n");
}

}  // namespace corvane::testing
