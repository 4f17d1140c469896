// Drives the editor service on a real library until it is killed: types into
// prompts, saves, switches prompts and deletes some. It prints a line only
// after the write it names has committed, so the crash test knows what must
// survive a SIGKILL.
#include "application/services/conversation_editor_service.h"
#include "core/utils/id_generator.h"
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

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    AppDatabase db(QString::fromLocal8Bit(argv[1]));
    await(db.ready());
    IdGenerator ids;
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
