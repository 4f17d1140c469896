// Drives the editor service on a real library until it is killed: types into
// prompts, saves, switches prompts and deletes some. It prints a line only
// after the write it names has committed, so the crash test knows what must
// survive a SIGKILL. With "index" after the path it keeps replacing one word
// of a prompt through the autosave timer, on timers that reach neither the
// sync checkpoint nor the delayed full-text refresh: every kill lands inside
// that refresh's delay.
#include "application/services/conversation_editor_service.h"
#include "core/utils/id_generator.h"
#include "infrastructure/repositories/dialog_index_refresh.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtGui/QGuiApplication>

#include <cstdio>
#include <cstdlib>

using namespace corvane;
using corvane::testing::await;

namespace {

class EnabledDispatcher final : public ForegroundAutoSyncDispatcher {
public:
    QCoro::Task<> flushNowIfNeeded() override { co_return; }
    bool isEnabled() const override { return true; }
};

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Types "revision<step>word" into the selected prompt and lets the 400 ms
// autosave write it; every sixth step moves to a new prompt (which refreshes
// the index at once).
int replaceWordsUntilKilled(AppDatabase& db, IdGenerator& ids)
{
    corvane::testing::ManualClock clock;
    corvane::testing::FakeTimerFactory timers(clock);
    ConversationEditorService::Collaborators c;
    c.db = &db;
    c.ids = &ids;
    c.clock = &clock;
    c.timers = &timers;
    ConversationEditorService editor(c);
    await(editor.initialize());
    const QString taskId = await(editor.createConversationWithoutSelection(3));
    await(editor.selectConversation(taskId));
    for (int step = 0;; ++step) {
        const QString dialogId = editor.context()->dialogId;
        editor.composerController()->setText(QStringLiteral("revision%1word").arg(step));
        timers.advance(ConversationEditorService::autosaveDelayMs);
        if (!corvane::testing::processEventsUntil([&] { return !editor.context()->hasUnsavedChanges; }, 60000)) {
            return 3;
        }
        say(QStringLiteral("SAVED %1 %2").arg(dialogId).arg(step));
        if (step % 6 == 5) {
            await(editor.startNewDialogInSelectedConversation());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    AppDatabase db(QString::fromLocal8Bit(argv[1]), DialogIndexRefresh::upkeep());
    await(db.ready());
    IdGenerator ids;
    if (argc > 2 && QByteArray(argv[2]) == "index") {
        return replaceWordsUntilKilled(db, ids);
    }
    EnabledDispatcher dispatcher;
    ConversationEditorService::Collaborators c;
    c.db = &db;
    c.ids = &ids;
    c.dispatcher = &dispatcher;
    ConversationEditorService editor(c);
    await(editor.initialize());
    const QString taskId = await(editor.createConversationWithoutSelection(3));
    await(editor.selectConversation(taskId));
    for (int step = 0;; ++step) {
        const QString dialogId = editor.context()->dialogId;
        const QString text = QStringLiteral("%1 rev %2 ").arg(dialogId).arg(step) + QString(step % 50, QLatin1Char('x'));
        editor.composerController()->setText(text);
        await(editor.flush());
        say(QStringLiteral("SAVED %1 %2").arg(dialogId).arg(step));
        if (step % 7 == 6) {
            await(editor.startNewDialogInSelectedConversation());  // switch prompts (checkpoint recorded)
            say(QStringLiteral("CHECKPOINTED %1").arg(dialogId));
        } else if (step % 11 == 10) {
            say(QStringLiteral("DELETING %1").arg(dialogId));
            await(editor.deleteDialog(dialogId));
            say(QStringLiteral("DELETED %1").arg(dialogId));
        }
    }
}
