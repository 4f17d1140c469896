// Writes the start-up benchmark's large library: 10,000 tasks of 10 prompts
// each, through the application's own database (schema, triggers and search
// index as the application makes them). A program of its own, so that the
// benchmark itself links only what the host links.
//
//   corvane_startup_bench_library <data.sqlite> <tasks> <prompts per task>
#include "infrastructure/database/app_database.h"

#include <qcoro/qcorotask.h>

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
