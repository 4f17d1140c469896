#include "infrastructure/preferences/persistent_auth_session_store.h"

#include "core/utils/id_generator.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/sync_device_id_provider.h"
#include "support/in_memory_secure_value_store.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

using namespace corvane;
using namespace corvane::testing;
using Operation = InMemorySecureValueStore::Operation;

namespace {

const QString kToken = QStringLiteral("auth.refresh_token");
const QString kMetadata = QStringLiteral("auth.session_metadata");
const QString kCleared = QStringLiteral("auth.session_cleared");

AuthStoredSession session(const QString& token)
{
    return {.refreshToken = token,
            .accessTokenExpiresAt = 1'700'000'000'000,
            .user = {{"id", "u-1"}, {"email", "person@example.com"}},
            .account = {{"id", "acct-1"}},
            .device = {{"clientDeviceId", "device-1"}}};
}

class PersistentAuthSessionStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A fresh preferences object over the same file: what the next start reads.
    PreferencesStore& reopenPreferences()
    {
        preferences = std::make_unique<PreferencesStore>(dir.filePath(QStringLiteral("preferences.json")));
        return *preferences;
    }
    PersistentAuthSessionStore store(std::optional<QString> keyNamespace = std::nullopt)
    {
        return PersistentAuthSessionStore(secrets, *preferences, std::move(keyNamespace));
    }

    QTemporaryDir dir;
    InMemorySecureValueStore secrets;
    std::unique_ptr<PreferencesStore> preferences =
        std::make_unique<PreferencesStore>(dir.filePath(QStringLiteral("preferences.json")));
};

}  // namespace

TEST_F(PersistentAuthSessionStoreTest, WriteThenReadAfterARestartAndClear)
{
    await(store().write(session(QStringLiteral("r-1"))));
    EXPECT_EQ(secrets.values.at(kToken), QStringLiteral("r-1"));
    // The token never lands in the preferences file.
    EXPECT_FALSE(preferences->getString(kMetadata)->contains(QStringLiteral("r-1")));

    reopenPreferences();
    EXPECT_EQ(await(store().read()), session(QStringLiteral("r-1")));

    await(store().clear());
    EXPECT_EQ(secrets.values.count(kToken), 0u);
    EXPECT_FALSE(preferences->contains(kMetadata));
    EXPECT_FALSE(preferences->contains(kCleared));
    reopenPreferences();
    EXPECT_EQ(await(store().read()), std::nullopt);
}

TEST_F(PersistentAuthSessionStoreTest, NeverAsksTheKeyringWhenNoSessionWasEverStored)
{
    // A token without metadata is what a write cut between its two steps leaves.
    secrets.values[kToken] = QStringLiteral("orphan");
    EXPECT_EQ(await(store().read()), std::nullopt);
    preferences->setString(kMetadata, QStringLiteral("  "));
    EXPECT_EQ(await(store().read()), std::nullopt);
    EXPECT_EQ(secrets.reads, 0);
}

TEST_F(PersistentAuthSessionStoreTest, ReadReportsNothingForABlankTokenOrTheClearedMarker)
{
    await(store().write(session(QStringLiteral("r-1"))));
    secrets.values[kToken] = QStringLiteral("   ");
    EXPECT_EQ(await(store().read()), std::nullopt);

    secrets.values[kToken] = QStringLiteral("r-1");
    preferences->setBool(kCleared, true);
    const int readsBefore = secrets.reads;
    EXPECT_EQ(await(store().read()), std::nullopt);
    EXPECT_EQ(secrets.reads, readsBefore);
}

TEST_F(PersistentAuthSessionStoreTest, MalformedMetadataIsAFormatError)
{
    secrets.values[kToken] = QStringLiteral("r-1");
    preferences->setString(kMetadata, QStringLiteral(R"({"user":{},"account":"acct","device":{}})"));
    EXPECT_THROW(await(store().read()), JsonFormatError);
    preferences->setString(kMetadata, QStringLiteral("{not json"));
    EXPECT_THROW(await(store().read()), JsonFormatError);
}

TEST_F(PersistentAuthSessionStoreTest, AnUnavailableKeyringOnWriteHidesAnOlderTokenUntilTheNextWrite)
{
    await(store().write(session(QStringLiteral("old"))));
    secrets.failNext(Operation::write, secureStorageUnavailable());
    EXPECT_THROW(await(store().write(session(QStringLiteral("new")))), AuthSessionStoreUnavailableError);
    EXPECT_EQ(preferences->getBool(kCleared), true);
    EXPECT_FALSE(preferences->contains(kMetadata));
    reopenPreferences();
    EXPECT_EQ(await(store().read()), std::nullopt);

    // Another keyring error changes nothing and passes through as it is.
    secrets.failNext(Operation::write, secureStorageFailure());
    EXPECT_THROW(await(store().write(session(QStringLiteral("newer")))), SecureStorageError);
    EXPECT_EQ(preferences->getBool(kCleared), true);

    await(store().write(session(QStringLiteral("newest"))));
    EXPECT_FALSE(preferences->contains(kCleared));
    EXPECT_EQ(await(store().read())->refreshToken, QStringLiteral("newest"));
}

TEST_F(PersistentAuthSessionStoreTest, AFailedDeleteLeavesTheMarkerSoTheTokenStaysHidden)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool unavailable;
    };
    const Case cases[] = {{"unavailable", secureStorageUnavailable(), true},
                          {"other", secureStorageFailure(), false}};
    for (const Case& c : cases) {
        await(store().write(session(QStringLiteral("r-1"))));
        secrets.failNext(Operation::deleteValue, c.error);
        try {
            await(store().clear());
            ADD_FAILURE() << c.name;
        } catch (const AuthSessionStoreUnavailableError&) {
            EXPECT_TRUE(c.unavailable) << c.name;
        } catch (const SecureStorageError&) {
            EXPECT_FALSE(c.unavailable) << c.name;
        }
        EXPECT_EQ(secrets.values.at(kToken), QStringLiteral("r-1")) << c.name;
        EXPECT_EQ(preferences->getBool(kCleared), true) << c.name;
        reopenPreferences();
        EXPECT_EQ(await(store().read()), std::nullopt) << c.name;
    }
}

TEST_F(PersistentAuthSessionStoreTest, AnUnavailableKeyringOnReadIsReported)
{
    await(store().write(session(QStringLiteral("r-1"))));
    secrets.failNext(Operation::read, secureStorageUnavailable());
    EXPECT_THROW(await(store().read()), AuthSessionStoreUnavailableError);
    secrets.failNext(Operation::read, secureStorageFailure());
    EXPECT_THROW(await(store().read()), SecureStorageError);
}

TEST_F(PersistentAuthSessionStoreTest, ANamespaceSuffixesTheSessionKeysOnly)
{
    await(store(QStringLiteral(" beta ")).write(session(QStringLiteral("r-beta"))));
    EXPECT_EQ(secrets.values.count(QStringLiteral("auth.refresh_token.beta")), 1u);
    EXPECT_TRUE(preferences->contains(QStringLiteral("auth.session_metadata.beta")));
    EXPECT_EQ(await(store().read()), std::nullopt);  // the unsuffixed session is another one
    EXPECT_EQ(store(QStringLiteral("   ")).refreshTokenKey(), kToken);

    for (const char* bad : {"be ta", "beta/1", "bêta"}) {
        try {
            store(QString::fromUtf8(bad));
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "keyNamespace: must contain only letters, numbers, underscore, dash, or dot");
        }
    }
}

TEST(SyncDeviceIdProvider, MakesOneIdAndKeepsItUntilCleared)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    IdGenerator ids;
    PreferencesStore preferences(path);
    SharedPreferencesSyncDeviceIdProvider provider(ids, preferences);

    const QString first = await(provider.getDeviceId()).value();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^device-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    // Later calls answer from memory, even when the file changes under them.
    preferences.setString(QStringLiteral("sync_push.device_id"), QStringLiteral("device-edited"));
    EXPECT_EQ(await(provider.getDeviceId()), first);

    // The next start reads the stored id, trimmed.
    preferences.setString(QStringLiteral("sync_push.device_id"), QStringLiteral("  device-kept  "));
    ASSERT_TRUE(preferences.flush());
    PreferencesStore reopened(path);
    SharedPreferencesSyncDeviceIdProvider next(ids, reopened);
    EXPECT_EQ(await(next.getDeviceId()), QStringLiteral("device-kept"));

    next.clearStoredDeviceId();
    EXPECT_FALSE(PreferencesStore(path).contains(QStringLiteral("sync_push.device_id")));
    const QString fresh = await(next.getDeviceId()).value();
    EXPECT_NE(fresh, QStringLiteral("device-kept"));
    EXPECT_EQ(PreferencesStore(path).getString(QStringLiteral("sync_push.device_id")), fresh);

    // A configured id wins and is never stored.
    PreferencesStore empty(dir.filePath(QStringLiteral("other.json")));
    SharedPreferencesSyncDeviceIdProvider configured(ids, empty, QStringLiteral(" device-build "));
    EXPECT_EQ(await(configured.getDeviceId()), QStringLiteral("device-build"));
    EXPECT_FALSE(empty.contains(QStringLiteral("sync_push.device_id")));
}
