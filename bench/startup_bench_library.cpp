// Writes the start-up benchmark's large library: 10,000 tasks of 10 prompts
// each, through the application's own database (schema, triggers and search
// index as the application makes them). A program of its own, so that the
// benchmark itself links only what the host links.
//
//   corvane_startup_bench_library <data.sqlite> <tasks> <prompts per task>
//
// With --gate it times the access gate's wait instead: from a new storage
// scope to the first access state that is not loading, on an empty library,
// without and with a stored session (over an in-memory secret store, as the
// delivered build without a cloud), and prints "<fresh ms> <session ms>".
//
//   corvane_startup_bench_library --gate <folder> <rounds>
#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/preferences/persistent_auth_session_store.h"
#include "infrastructure/preferences/secure_value_store.h"

#include <qcoro/qcorotask.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <vector>

namespace {

class MemorySecrets final : public corvane::SecureValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto found = values_.find(key);
        co_return found == values_.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        values_[key] = value;
        co_return;
    }
    QCoro::Task<> deleteValue(QString key) override
    {
        values_.erase(key);
        co_return;
    }

private:
    std::map<QString, QString> values_;
};

// One start: a new app and storage scope over the folder, until the gate
// knows what to show. Returns ms.
double gateWait(const QString& folder, int round, bool storedSession)
{
    const QString preferences = folder + QStringLiteral("/preferences-%1.json").arg(round);
    MemorySecrets secrets;
    corvane::AppScope app(preferences);
    app.setSecureValueStore(secrets);
    if (storedSession) {
        corvane::PersistentAuthSessionStore store(secrets, app.preferences());
        corvane::AuthStoredSession session{.refreshToken = QStringLiteral("rt-bench"),
                                           .accessTokenExpiresAt = 1760000000000};
        session.account = {{"id", "account-1"}};
        session.user = {{"email", "bench@example.com"}};
        QCoro::waitFor(store.write(session));
    }
    QElapsedTimer timer;
    timer.start();
    corvane::StorageScope storage(app, corvane::AppStorageLayout(folder + QStringLiteral("/library")), round,
                                  nullptr, corvane::SyncEndpointSettings{});
    corvane::LibraryAccessController& access = storage.libraryAccessController();
    QEventLoop loop;
    QObject::connect(&access, &corvane::LibraryAccessController::changed, &loop, [&] {
        if (access.state().status != corvane::LibraryAccessStatus::loading) {
            loop.quit();
        }
    });
    if (access.state().status == corvane::LibraryAccessStatus::loading) {
        loop.exec();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    QFile::remove(preferences);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--gate") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const int rounds = std::max(1, QByteArray(argv[3]).toInt());
        QDir().mkpath(folder + QStringLiteral("/library"));
        std::vector<double> fresh;
        std::vector<double> stored;
        // Alternating, so a slow phase of a shared machine touches both alike.
        for (int round = 0; round < rounds; ++round) {
            fresh.push_back(gateWait(folder, 2 * round, false));
            stored.push_back(gateWait(folder, 2 * round + 1, true));
        }
        std::printf("%.3f %.3f\n", median(fresh), median(stored));
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <data.sqlite> <tasks> <prompts per task>\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int tasks = QByteArray(argv[2]).toInt();
    const int promptsPerTask = QByteArray(argv[3]).toInt();
    try {
        corvane::AppDatabase db(path);
        QCoro::waitFor(db.ready());
        auto job = [tasks, promptsPerTask](corvane::SqlConnection& c) {
            const qint64 now = 1760000000000;
            for (int t = 0; t < tasks; ++t) {
                const QString task = QStringLiteral("task-%1").arg(t);
                c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, title, created_at, updated_at, "
                                         "last_activity_at) VALUES (?, 'project_no_project', ?, ?, ?, ?);"),
                          {task, QStringLiteral("Task %1").arg(t), now + t, now + t, now + t});
                for (int p = 0; p < promptsPerTask; ++p) {
                    const QString text = QStringLiteral("Prompt %1 of task %2: refactor the parser module, add tests "
                                                        "for the error paths and update the changelog.")
                                             .arg(p)
                                             .arg(t);
                    c.execute(QStringLiteral("INSERT INTO dialogs (id, conversation_id, draft_text, "
                                             "plain_text_search_body, sort_order, created_at, updated_at) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?);"),
                              {QStringLiteral("%1-%2").arg(task).arg(p), task, text, text, qint64(p + 1), now + t,
                               now + t});
                }
            }
        };
        QCoro::waitFor(db.transaction(job));
        db.close();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
