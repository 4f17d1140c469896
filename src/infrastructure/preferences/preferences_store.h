// The user's preferences: string and bool values under dotted keys, kept in
// one JSON file under the user's config folder (never inside the library's
// own folder, so preferences never travel in a backup).
#pragma once

#include "core/utils/clock.h"
#include "core/utils/json.h"

#include <QtCore/QString>

#include <optional>

namespace corvane {

class PreferencesStore {
public:
    // Loads the file at filePath; a missing or unreadable file starts empty.
    // A file that does not hold a JSON object (torn, edited by hand) is kept:
    // it is renamed to "preferences.damaged-<yyyyMMdd-HHmmss>.json" beside
    // it, with a warning in the log, and the store starts empty.
    explicit PreferencesStore(QString filePath, const Clock& clock = Clock::system());

    // XDG_CONFIG_HOME/Corvane/preferences.json (or its platform equivalent).
    static QString defaultFilePath();

    const QString& filePath() const { return filePath_; }

    // A key that holds a value of the other type reads as absent.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    bool contains(const QString& key) const;

    // Each change is written through at once, atomically. They return false
    // (and log a warning) when the file could not be written, a full disk
    // included; the file then keeps its previous content, and the value stays
    // set in memory.
    bool setString(const QString& key, const QString& value);
    bool setBool(const QString& key, bool value);
    bool remove(const QString& key);
    bool clear();

private:
    bool save() const;
    void keepDamagedFile(const Clock& clock) const;

    QString filePath_;
    OrderedJson values_;
};

}  // namespace corvane
