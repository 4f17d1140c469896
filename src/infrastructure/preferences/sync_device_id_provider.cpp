#include "infrastructure/preferences/sync_device_id_provider.h"

#include "core/utils/id_generator.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/preferences/preferences_store.h"

#include <stdexcept>

namespace corvane {

SharedPreferencesSyncDeviceIdProvider::SharedPreferencesSyncDeviceIdProvider(IdGenerator& ids,
                                                                             PreferencesStore& preferences,
                                                                             QString configuredDeviceId)
    : ids_(&ids), preferences_(&preferences), configuredDeviceId_(TextNormalizer::trimmed(configuredDeviceId))
{
}

QCoro::Task<std::optional<QString>> SharedPreferencesSyncDeviceIdProvider::getDeviceId()
{
    // Resolution never suspends, so concurrent callers cannot start two.
    if (!resolved_) {
        resolved_ = resolve();
    }
    // Copied: QCoro's co_return moves from an lvalue.
    std::optional<QString> id = resolved_;
    co_return id;
}

QString SharedPreferencesSyncDeviceIdProvider::resolve()
{
    if (!configuredDeviceId_.isEmpty()) {
        return configuredDeviceId_;
    }
    const QString key = QString::fromLatin1(kPreferenceKey);
    const QString stored = TextNormalizer::trimmed(preferences_->getString(key).value_or(QString()));
    if (!stored.isEmpty()) {
        return stored;
    }
    const QString created = QStringLiteral("device-") + ids_->newId();
    preferences_->setString(key, created);
    // Written before it is handed out: a server must never see an id that
    // the next start would not find again. Once per installation.
    if (!preferences_->flush()) {
        throw std::runtime_error("Could not save the device id to " + preferences_->filePath().toStdString());
    }
    return created;
}

void SharedPreferencesSyncDeviceIdProvider::clearStoredDeviceId()
{
    resolved_.reset();
    preferences_->remove(QString::fromLatin1(kPreferenceKey));
    if (!preferences_->flush()) {
        throw std::runtime_error("Could not remove the device id from " + preferences_->filePath().toStdString());
    }
}

}  // namespace corvane
