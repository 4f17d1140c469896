// The user's preferences: string and bool values under dotted keys, kept in
// one JSON file under the user's config folder (never inside the library's
// own folder, so preferences never travel in a backup).
#pragma once

#include "core/utils/json.h"

#include <QtCore/QString>

#include <optional>

namespace corvane {

class PreferencesStore {
public:
    // Loads the file at filePath; a missing or unreadable file starts empty.
    explicit PreferencesStore(QString filePath);

    // XDG_CONFIG_HOME/Corvane/preferences.json (or its platform equivalent).
    static QString defaultFilePath();

    const QString& filePath() const { return filePath_; }

    // A key that holds a value of the other type reads as absent.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    bool contains(const QString& key) const;

    // Each change is written through at once, atomically. They return false
    // when the file could not be written; the value stays set in memory.
    bool setString(const QString& key, const QString& value);
    bool setBool(const QString& key, bool value);
    bool remove(const QString& key);
    bool clear();

private:
    bool save() const;

    QString filePath_;
    OrderedJson values_;
};

}  // namespace corvane
