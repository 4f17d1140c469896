// Checks and preparation of a library file that arrives from outside (a
// backup being imported). The file is untrusted until it has passed these:
// every connection here is opened with SQLite's defensive settings, with
// triggers and views switched off, so nothing stored inside the file can run
// while it is examined.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <stdexcept>
#include <utility>
#include <vector>

namespace corvane {

// The file cannot become the library; what() is the sentence for the user.
class ImportedDatabaseRejected : public std::runtime_error {
public:
    explicit ImportedDatabaseRejected(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The nine sync bookkeeping tables, in the order they are emptied.
const QStringList& syncTableNames();

// Expected visible counts, in this order: projects, conversations, dialogs, snippets.
using ImportedDatabaseCounts = std::vector<std::pair<QString, qint64>>;

// The raw checks, in order: a non-empty file that SQLite opens, passes
// "PRAGMA quick_check;", holds the conversations, dialogs and projects tables,
// and carries no trigger or view that the library's schema never defined.
// Throws ImportedDatabaseRejected.
void checkImportedDatabaseFile(const QString& path);

// Drops the triggers that older schema versions created (opening drops them
// too, but only after an upgrade would have fired them).
void removeLegacyTriggers(const QString& path);

// Empties the nine sync tables that exist, in one transaction. Throws
// SqlError; nothing is changed then.
void clearImportedSyncTables(const QString& path);

// The visible projects (without the default one), conversations, dialogs of
// visible conversations and snippets (0 without a snippets table).
ImportedDatabaseCounts readImportedDatabaseCounts(const QString& path);

}  // namespace corvane
