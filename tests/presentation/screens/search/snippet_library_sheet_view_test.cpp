// The snippet library sheet in the real workspace screen, offscreen over a
// real library: the case-sensitive filter, the cards' badges, inserting with
// and without closing, the editor opened above the sheet, and deleting.
#include "application/services/conversation_editor_service.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "presentation/screens/search/snippet_library_sheet.h"
#include "presentation/widgets/snippet_editor_dialog.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtTest/QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

Snippet snippet(const char* id, const char* title, const char* content)
{
    Snippet s{};
    s.id = QString::fromLatin1(id);
    s.title = QString::fromLatin1(title);
    s.content = QString::fromLatin1(content);
    return s;
}

TEST(SnippetLibraryFilter, IsCaseSensitiveOnTitleThenContentWithSpacesFolded)
{
    const std::vector<Snippet> all{snippet("s1", "deploy steps", "run make\n  then ship"),
                                   snippet("s2", "Review", "Deploy with care"),
                                   snippet("s3", "Notes", "nothing here")};
    struct Case {
        const char* filter;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {"", {"s1", "s2", "s3"}},
        {"   ", {"s1", "s2", "s3"}},
        {"Deploy", {"s2"}},            // the capital only in s2's content
        {"deploy", {"s1"}},            // s1's title
        {"  deploy   steps ", {"s1"}},  // ends trimmed, runs made one space
        {"make then", {"s1"}},         // the content's line break and spaces fold too
        {"REVIEW", {}},
    };
    for (const Case& c : cases) {
        std::vector<QString> ids;
        for (const Snippet& s : SnippetLibrarySheetRequest::filterSnippets(all, QString::fromLatin1(c.filter))) {
            ids.push_back(s.id);
        }
        std::vector<QString> expected;
        for (const char* id : c.expected) {
            expected.push_back(QString::fromLatin1(id));
        }
        EXPECT_EQ(ids, expected) << "filter: '" << c.filter << "'";
    }
}

class SnippetLibrarySheetView : public WorkspaceScreenTest {
protected:
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        startScreen();
        createSelectedTask();
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                                 {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                                QSize(1200, 800));
        ASSERT_TRUE(view);
        advance(0);
    }
    void TearDown() override
    {
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    QString save(const char* title, const char* content, bool included = false)
    {
        return await(workspace->snippetRepository().saveSnippet(SnippetDraft{
            .title = QString::fromLatin1(title),
            .content = QString::fromLatin1(content),
            .includeInNewPrompts = included,
        }));
    }
    SnippetLibrarySheetRequest* sheet()
    {
        WorkspaceDialogRequest* shown = state->dialogs()->sheet();
        return shown && shown->kind() == WorkspaceDialogRequest::SnippetLibrary
                   ? static_cast<SnippetLibrarySheetRequest*>(shown)
                   : nullptr;
    }
    QQuickItem* item(const QString& name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->grab();
        return view->find(name);
    }
    QString text(const QString& name)
    {
        QQuickItem* found = item(name);
        return found && found->isVisible() ? found->property("text").toString() : QString();
    }
    // The sheet rises from the bottom edge: clicks aim at where an item rests.
    QQuickItem* settledItem(const QString& name)
    {
        QQuickItem* found = nullptr;
        double lastTop = -1;
        const bool settled = processEventsUntil([&] {
            found = item(name);
            const double top = found && found->isVisible() ? found->mapToScene(QPointF(0, 0)).y() : -1;
            const bool still = top >= 0 && top == lastTop && top + found->height() <= view->window().height();
            lastTop = top;
            return still;
        });
        return settled ? found : nullptr;
    }
    QQuickItem* cardPart(const QString& snippetId, const char* part)
    {
        QQuickItem* card = settledItem(QStringLiteral("snippetLibraryCard-") + snippetId);
        if (!card) {
            return nullptr;
        }
        for (QQuickItem* child : card->findChildren<QQuickItem*>()) {
            if (child->objectName() == QLatin1String(part)) {
                return child;
            }
        }
        return nullptr;
    }
    // The composer's Snippets button.
    void openLibrary()
    {
        QQuickItem* button = settledItem(QStringLiteral("composerSnippetsButton"));
        ASSERT_NE(button, nullptr);
        view->click(button);
        ASSERT_TRUE(processEventsUntil([&] {
            QQuickItem* field = item(QStringLiteral("snippetLibraryFilterField"));
            return sheet() && field && field->hasActiveFocus();
        }));
        ASSERT_NE(settledItem(QStringLiteral("snippetLibraryFilterField")), nullptr);
    }
    QString composerText() { return workspace->conversationEditorService().composerController()->text(); }

    std::unique_ptr<LoadedView> view;
};

TEST_F(SnippetLibrarySheetView, OpensFocusedShowsBadgesAndInsertsWithOrWithoutClosing)
{
    openLibrary();
    EXPECT_EQ(text(QStringLiteral("snippetLibraryTitle")), QStringLiteral("Snippet library"));
    EXPECT_EQ(item(QStringLiteral("snippetLibraryFilterField"))->property("placeholderText").toString(),
              QStringLiteral("Filter snippets"));
    EXPECT_EQ(text(QStringLiteral("snippetLibraryEmpty")), QStringLiteral("No snippets found."));

    const QString greet = save("Greeting", "Hello there", true);
    clock.advanceMs(1'000);
    const QString sign = save("Sign-off", "Thanks");
    ASSERT_TRUE(processEventsUntil([&] { return sheet()->shown().size() == 2u; }));
    EXPECT_EQ(text(QStringLiteral("snippetLibraryEmpty")), QString());
    // Most recently updated first.
    EXPECT_EQ(sheet()->shown()[0].id, sign);
    ASSERT_NE(cardPart(greet, "snippetLibraryCardUses"), nullptr);
    EXPECT_EQ(cardPart(greet, "snippetLibraryCardUses")->property("label").toString(), QStringLiteral("0 uses"));
    EXPECT_TRUE(cardPart(greet, "snippetLibraryCardIncluded")->isVisible());
    EXPECT_FALSE(cardPart(sign, "snippetLibraryCardIncluded")->isVisible());

    // Insert keeps the sheet open and the live card counts the use.
    view->click(cardPart(greet, "snippetLibraryCardInsert"));
    ASSERT_TRUE(processEventsUntil([&] { return composerText() == QStringLiteral("Hello there"); }));
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* uses = cardPart(greet, "snippetLibraryCardUses");
        return uses && uses->property("label").toString() == QStringLiteral("1 uses");
    }));
    ASSERT_NE(sheet(), nullptr);

    // Insert & close appends after a blank line and closes the sheet.
    view->click(cardPart(sign, "snippetLibraryCardInsertAndClose"));
    ASSERT_TRUE(processEventsUntil([&] { return !sheet(); }));
    EXPECT_EQ(composerText(), QStringLiteral("Hello there\n\nThanks"));
}

TEST_F(SnippetLibrarySheetView, TheEditorOpensAboveTheSheetWhichStaysAndHoverRevealsDelete)
{
    const QString keep = save("Keep", "kept text");
    openLibrary();
    ASSERT_TRUE(processEventsUntil([&] { return sheet()->shown().size() == 1u; }));
    SnippetLibrarySheetRequest* library = sheet();

    // "New snippet": the editor opens above; Escape closes only the editor.
    view->click(settledItem(QStringLiteral("snippetLibraryNewButton")));
    ASSERT_TRUE(processEventsUntil([&] { return state->dialogs()->dialog() != nullptr; }));
    EXPECT_EQ(state->dialogs()->dialog()->kind(), WorkspaceDialogRequest::SnippetEditor);
    EXPECT_EQ(sheet(), library);
    // The editor takes the keys once its title field has the focus; an
    // Escape before that would reach the sheet.
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* title = item(QStringLiteral("snippetEditorTitleField"));
        return title && title->hasActiveFocus();
    }, 20000));
    QTest::keyClick(&view->window(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return state->dialogs()->dialog() == nullptr; }));
    EXPECT_EQ(sheet(), library);

    // A new snippet saved from the editor shows in the sheet behind it.
    view->click(settledItem(QStringLiteral("snippetLibraryNewButton")));
    ASSERT_TRUE(processEventsUntil([&] { return state->dialogs()->dialog() != nullptr; }));
    auto* editor = state->dialogs()->dialog()->asSnippetEditor();
    ASSERT_NE(editor, nullptr);
    editor->setTitleText(QStringLiteral("Fresh"));
    editor->setContentText(QStringLiteral("fresh text"));
    await(editor->saveTask());
    ASSERT_TRUE(processEventsUntil([&] { return state->dialogs()->dialog() == nullptr && sheet() && sheet()->shown().size() == 2u; }));
    EXPECT_EQ(sheet()->shown()[0].title, QStringLiteral("Fresh"));
    // With the editor gone the keys are the sheet's again: the button that
    // opened the editor has them back, and the filter field takes typing.
    ASSERT_TRUE(processEventsUntil([&] { return item(QStringLiteral("snippetLibraryNewButton"))->hasActiveFocus(); }));
    view->click(settledItem(QStringLiteral("snippetLibraryFilterField")));
    for (const char key : {'K', 'e', 'e', 'p'}) {
        QTest::keyClick(&view->window(), key);
    }
    ASSERT_TRUE(processEventsUntil([&] { return sheet()->shown().size() == 1u; }));
    EXPECT_EQ(sheet()->shown()[0].id, keep);

    // The delete button shows only while the pointer is over the card, and
    // deletes without asking.
    QQuickItem* remove = cardPart(keep, "snippetLibraryCardDelete");
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isVisible());
    QQuickItem* title = cardPart(keep, "snippetLibraryCardTitle");
    // The card may still be sliding into the place of the one the filter
    // took away: the pointer follows its title, as a person's would.
    QPoint at(-1, -1);
    ASSERT_TRUE(processEventsUntil([&] {
        const QPoint centre = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
        if (centre != at) {
            at = centre;
            QTest::mouseMove(&view->window(), at);
        }
        return remove->isVisible() && remove->opacity() == 1.0;
    }));
    EXPECT_EQ(remove->property("tooltip").toString(), QStringLiteral("Delete Keep"));
    view->click(remove);
    ASSERT_TRUE(processEventsUntil([&] { return sheet()->shown().empty(); }));
    EXPECT_FALSE(await(workspace->snippetRepository().getById(keep)).has_value());
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

}  // namespace
