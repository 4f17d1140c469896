// Opening the library file on the database worker, with the one-time
// conversion of a legacy encrypted file into plain SQLite before it.
#pragma once

#include <QtCore/QString>

struct sqlite3;

namespace corvane {

inline constexpr char kLegacyNotOpenableMessage[] =
    "The local database could not be opened as plaintext or decrypted with the legacy compatibility keys.";
inline constexpr char kLegacyNotDecryptedMessage[] = "The local database could not be decrypted to plaintext.";

// The set-up step: leaves a missing, empty or plain file alone; converts a file
// encrypted with `legacyHexKey` into plain SQLite (keeping its schema version)
// by writing a decrypted copy and putting it in the original's place only once
// it opens as plain SQLite; otherwise throws std::runtime_error with
// kLegacyNotOpenableMessage. Any failure leaves the original file as it was.
void preparePlaintextDatabaseFile(const QString& path, const QString& legacyHexKey);

// True when plain SQLite reads the file's schema. Throws when the file cannot
// be opened at all.
bool canOpenPlaintext(const QString& path);

// Creates the missing parent folders (private to the user), runs the set-up
// step and opens the file, creating it private to the user (0600, which its
// -wal and -shm files take over) when missing, with the defensive settings.
// The caller owns the handle.
sqlite3* openAppDatabaseConnection(const QString& path, const QString& legacyHexKey);

// What every connection to a library file turns on before its first
// statement: defensive mode (no writes to the schema or to the shadow tables
// of the full-text index) and an untrusted schema (the file's own triggers
// and views may not call functions with side effects). Throws SqlError.
void applyDefensiveSettings(sqlite3* db);

}  // namespace corvane
