#include "infrastructure/preferences/preferences_store.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

namespace corvane {

PreferencesStore::PreferencesStore(QString filePath)
    : filePath_(std::move(filePath)), values_(OrderedJson::object())
{
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    if (auto parsed = tryParseJson(file.readAll()); parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
    }
}

QString PreferencesStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Corvane/preferences.json");
}

std::optional<QString> PreferencesStore::getString(const QString& key) const
{
    const auto it = values_.find(toJsonString(key));
    if (it == values_.end() || !it->is_string()) {
        return std::nullopt;
    }
    return fromJsonString(*it);
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const
{
    const auto it = values_.find(toJsonString(key));
    if (it == values_.end() || !it->is_boolean()) {
        return std::nullopt;
    }
    return it->get<bool>();
}

bool PreferencesStore::contains(const QString& key) const
{
    return values_.contains(toJsonString(key));
}

bool PreferencesStore::setString(const QString& key, const QString& value)
{
    values_[toJsonString(key)] = toJsonString(value);
    return save();
}

bool PreferencesStore::setBool(const QString& key, bool value)
{
    values_[toJsonString(key)] = value;
    return save();
}

bool PreferencesStore::remove(const QString& key)
{
    values_.erase(toJsonString(key));
    return save();
}

bool PreferencesStore::clear()
{
    values_ = OrderedJson::object();
    return save();
}

bool PreferencesStore::save() const
{
    const QString folder = QFileInfo(filePath_).absolutePath();
    if (!QDir().exists(folder)) {
        if (!QDir().mkpath(folder)) {
            return false;
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(dumpJsonPretty(values_));
    file.write("\n");
    return file.commit();
}

}  // namespace corvane
