// The legal page offscreen, driven with the mouse and the keyboard: its tabs,
// the agreement box gating the accept button, the ways out and the answer
// each gives, the local record the agreement leaves, and the notices tab.
#include "presentation/screens/legal/legal_documents_screen_state.h"

#include "application/services/local_legal_acceptance_controller.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "infrastructure/preferences/preferences_store.h"
#include "presentation/screens/legal/legal_acceptance_flow.h"
#include "presentation/screens/legal/open_source_notices_state.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace corvane;
using corvane::testing::LoadedView;
using corvane::testing::findItemByObjectName;
using corvane::testing::processEventsUntil;

namespace {

// Waits for the task and then fills the shared slot, so an empty optional means "not answered yet"
// and a set one holds the yes or no. Both parameters are taken by value: the coroutine's frame
// keeps them alive while it is suspended, after the caller's own copies are gone.
QCoro::Task<> keepAnswer(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> answer)
{
    const bool value = co_await std::move(task);
    *answer = value;
}

// The same for a task that gives no value; the flag the caller sets to false turns true only after
// the task has ended.
QCoro::Task<> keepCompletion(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Paragraphs enough to scroll a detail area several screens.
std::vector<LicenseParagraph> longLicence(const QString& name)
{
    std::vector<LicenseParagraph> paragraphs{{name + QStringLiteral(" Licence"), LicenseParagraph::kCentredIndent}};
    for (int i = 0; i < 80; ++i) {
        // The first arg fills %1 with the number, the second %2 with the name: i = 4 for "Delta"
        // gives "Clause 4 of Delta: permission is hereby granted." at indent 4 % 3 = 1. Every
        // clause ends in "granted.", which the separator check in the notices test relies on.
        paragraphs.push_back({QStringLiteral("Clause %1 of %2: permission is hereby granted.").arg(i).arg(name), i % 3});
    }
    return paragraphs;
}

// Sorted: "Zeta", "delta", "epsilon", "qt-a" (two licences), "qt-b".
std::vector<LicenseEntry> fixtureEntries()
{
    // The entries are out of order, and the first names qt-b before qt-a, so the sorted list the
    // tests expect cannot come from the input order. qt-a is in the first and third entries, so
    // its text is the shared licence followed by the extra one.
    return {
        {{QStringLiteral("qt-b"), QStringLiteral("qt-a")}, longLicence(QStringLiteral("Shared"))},
        {{QStringLiteral("delta")}, longLicence(QStringLiteral("Delta"))},
        {{QStringLiteral("qt-a")}, longLicence(QStringLiteral("Extra"))},
        {{QStringLiteral("epsilon")}, longLicence(QStringLiteral("Epsilon"))},
        {{QStringLiteral("Zeta")}, longLicence(QStringLiteral("Zeta"))},
    };
}

// Holds the page's state, a local acceptance store in a temporary folder and the view bound to
// them. A test first makes a request on the state (showDocuments or askForAgreement), then calls
// load, then drives the view. Members are destroyed in reverse order, so their order of
// declaration matters: each one comes after those it is built from.
class LegalDocumentsScreenView : public ::testing::Test {
protected:
    void SetUp() override { theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData); }

    // The page as the workspace's loader makes it while shown.
    void load()
    {
        // A request has to be open already. The assertion ends only this helper, not the test that
        // called it.
        ASSERT_TRUE(legal->shown());
        // Dropped before the new view is built; the assignment alone would build the new one first
        // and have two pages bound to the same state for a moment.
        view.reset();
        // The page gets plain pointers to the state and the theme, both still owned by the
        // fixture.
        view = LoadedView::load(corvane::testing::appViewUrl(
                                    QStringLiteral("presentation/screens/legal/LegalDocumentsScreen.qml")),
                                {{QStringLiteral("legal"), QVariant::fromValue(legal.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue(&theme)}},
                                QSize(1100, 800));
    }

    // Starts the agreement flow and returns its answer slot at once, usually still empty. Tests
    // call load straight after it, so the flow has to show the page before it first suspends. With
    // a current record already stored, the slot fills with true and no page is shown.
    std::shared_ptr<std::optional<bool>> askForAgreement()
    {
        auto answer = std::make_shared<std::optional<bool>>();
        runDetached(keepAnswer(ensureCurrentLocalLegalAcceptance(legal.get(), &records, current,
                                                                 QStringLiteral("registration")),
                               answer));
        return answer;
    }

    QQuickItem* item(const char* name) const { return view->require(QLatin1String(name)); }
    QString textOf(const char* name) const { return item(name)->property("text").toString(); }
    bool visible(const char* name) const { return item(name)->isVisible(); }
    // The key goes to the window and not to a named item, so whatever holds the focus there
    // receives it.
    void press(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(&view->window(), static_cast<Qt::Key>(key), modifiers);
    }
    // Which of the three bodies shows.
    int shownTab() const
    {
        // The position in this array is the tab number the tests compare with: 0 terms, 1 privacy,
        // 2 notices. With no body visible the result is -1.
        const char* bodies[] = {"legalTermsDocument", "legalPrivacyDocument", "openSourceNoticesPane"};
        int shown = -1;
        for (int i = 0; i < 3; ++i) {
            if (item(bodies[i])->isVisible()) {
                // With two bodies visible this records a failure and the later index is returned.
                EXPECT_EQ(shown, -1) << "two bodies show";
                shown = i;
            }
        }
        return shown;
    }

    // Counts calls of the loader below; atomic, so the count holds whichever thread the loader
    // runs on.
    std::atomic<int> registryReads{0};
    // The loader looks this member up at each read, so a test can put in another function without
    // building the state again.
    std::function<std::vector<LicenseEntry>()> registry = [] { return fixtureEntries(); };
    std::unique_ptr<LegalDocumentsScreenState> legal = std::make_unique<LegalDocumentsScreenState>(
        std::make_unique<OpenSourceNoticesState>([this] {
            // Counted before the registry runs, so a read that throws counts as well.
            ++registryReads;
            return registry();
        }));
    // Declared before the preferences, so the folder outlasts the store whose file lies in it.
    // Each test has its own folder and so starts without a record.
    QTemporaryDir dir;
    PreferencesStore preferences{dir.filePath(QStringLiteral("preferences.json"))};
    SharedPreferencesLocalLegalAcceptanceStore store{preferences};
    LocalLegalAcceptanceController records{store, Clock::system()};
    const LegalAcceptancePayload current = LegalDocumentCatalog::acceptancePayload(QStringLiteral("en-US"));
    AppThemeState theme;
    // Declared last and so destroyed first, while the state and the theme it is bound to still
    // exist.
    std::unique_ptr<LoadedView> view;
};

}  // namespace

TEST_F(LegalDocumentsScreenView, ReadingModeOpensOnItsTabAndSwitchesByMouseAndKeys)
{
    auto closed = std::make_shared<bool>(false);
    // The task ends when the page closes, not when it opens, so the flag stays false until Escape
    // is pressed at the end.
    runDetached(keepCompletion(legal->showDocuments(LegalDocumentTab::privacy), closed));
    load();

    EXPECT_EQ(textOf("legalDocumentsTitle"), QStringLiteral("Legal"));
    EXPECT_FALSE(visible("legalAcceptanceControlsFrame"));
    EXPECT_EQ(shownTab(), 1);
    EXPECT_EQ(view->find(QStringLiteral("legalDocumentTab1"))->property("current"), true);
    // Exactly the hashed texts, line breaks included.
    QQuickItem* privacy = findItemByObjectName(item("legalPrivacyDocument"), QStringLiteral("legalDocumentText"));
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->property("text").toString(), LegalDocumentCatalog::privacyPolicyText());
    EXPECT_EQ(textOf("legalDocumentTab2"), QStringLiteral("Open Source Notices"));

    view->click(item("legalDocumentTab0"));
    EXPECT_EQ(shownTab(), 0);
    QQuickItem* terms = findItemByObjectName(item("legalTermsDocument"), QStringLiteral("legalDocumentText"));
    // Compared with the catalog's text in full, so a page that reflowed or trimmed it would fail.
    EXPECT_EQ(terms->property("text").toString(), LegalDocumentCatalog::termsOfUseText());
    // The notices are read only once their tab shows.
    EXPECT_EQ(registryReads, 0);

    // Each step goes on from the tab the one before it left, starting at 0: 1, 2, round to 0, then
    // back past the start to 2. Shift with Tab reaches Qt as Key_Backtab, so the last step sends
    // that key.
    const struct {
        Qt::KeyboardModifiers modifiers;
        int key;
        int tab;
    } steps[] = {
        {Qt::ControlModifier, Qt::Key_Tab, 1},
        {Qt::ControlModifier, Qt::Key_Tab, 2},
        {Qt::ControlModifier, Qt::Key_Tab, 0},  // wraps
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab, 2},
    };
    for (const auto& step : steps) {
        press(step.key, step.modifiers);
        EXPECT_EQ(shownTab(), step.tab);
    }
    // The steps end on the notices tab, which starts the read; it is allowed to finish before the
    // page is closed.
    ASSERT_TRUE(processEventsUntil([&] { return legal->notices()->status() == OpenSourceNoticesState::Status::Ready; }));

    press(Qt::Key_Escape);
    EXPECT_FALSE(legal->shown());
    // The state is closed as soon as the key is handled, but the waiting coroutine may resume
    // later, so its flag is polled.
    EXPECT_TRUE(processEventsUntil([&] { return *closed; }));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(LegalDocumentsScreenView, OnlyTheTickedBoxAndTheButtonGiveAgreement)
{
    enum class Way { backControl, escape, accept };
    // Accepting has to come last. It leaves a record, and with one stored the next request would
    // be answered without a page, so load would fail. The other two ways leave none, and the page
    // opens afresh each time.
    for (const Way way : {Way::backControl, Way::escape, Way::accept}) {
        SCOPED_TRACE(static_cast<int>(way));
        const auto answer = askForAgreement();
        load();
        EXPECT_EQ(textOf("legalDocumentsTitle"), QStringLiteral("Legal Terms"));
        EXPECT_EQ(shownTab(), 0);
        EXPECT_TRUE(visible("legalAcceptanceControlsFrame"));
        EXPECT_EQ(textOf("legalAcceptanceCheckbox"), LegalDocumentCatalog::acceptanceText());
        EXPECT_EQ(textOf("legalAcceptContinueButton"), QStringLiteral("Accept and Continue"));

        // Untouched, the button does nothing.
        QQuickItem* box = item("legalAcceptanceCheckbox");
        QQuickItem* button = item("legalAcceptContinueButton");
        EXPECT_FALSE(button->isEnabled());
        // A click on the disabled button must not get through: the page is still open afterwards.
        view->click(button);
        EXPECT_TRUE(legal->shown());

        view->click(box);
        EXPECT_TRUE(box->property("checked").toBool());
        EXPECT_TRUE(button->isEnabled());
        press(Qt::Key_Space);  // the box has the focus: cleared again
        EXPECT_FALSE(box->property("checked").toBool());
        EXPECT_FALSE(legal->agreed());
        EXPECT_FALSE(button->isEnabled());
        // Ticked again before each way out, so the back control and Escape are tried with the box
        // ticked and must still answer no.
        view->click(box);
        EXPECT_TRUE(button->isEnabled());

        // The panel stays on every tab.
        view->click(item("legalDocumentTab2"));
        EXPECT_EQ(shownTab(), 2);
        EXPECT_TRUE(visible("legalAcceptanceControlsFrame"));

        switch (way) {
        case Way::backControl:
            view->click(item("legalDocumentsBack"));
            break;
        case Way::escape:
            press(Qt::Key_Escape);
            break;
        case Way::accept:
            view->click(button);
            break;
        }
        EXPECT_FALSE(legal->shown());
        ASSERT_TRUE(processEventsUntil([&] { return answer->has_value(); }));
        const bool accepted = way == Way::accept;
        // One star reaches through the shared pointer, the other through the optional, which the
        // wait above has shown to be filled.
        EXPECT_EQ(**answer, accepted);
        // Read from the store itself, so this checks what was written and not only what the flow
        // answered.
        const std::optional<LocalLegalAcceptanceRecord> record = store.read();
        EXPECT_EQ(record.has_value(), accepted);
        if (record) {
            EXPECT_EQ(record->source, QStringLiteral("registration"));
            // Accepting only writes the local record; it stays pending until it is marked as sent,
            // as done after the loop.
            EXPECT_EQ(record->syncStatus, LocalLegalAcceptanceSyncStatus::pending);
        }
    }

    // Agreed already: no page, and marking it sent keeps it current.
    const auto again = askForAgreement();
    ASSERT_TRUE(processEventsUntil([&] { return again->has_value(); }));
    EXPECT_TRUE(**again);
    EXPECT_FALSE(legal->shown());
    markCurrentLocalLegalAcceptanceSent(records, current);
    EXPECT_EQ(store.read()->syncStatus, LocalLegalAcceptanceSyncStatus::sent);
    EXPECT_TRUE(records.hasCurrentAcceptance(current));
}

TEST_F(LegalDocumentsScreenView, NoticesListPackagesAndShowEachFromItsTop)
{
    runDetached(legal->showDocuments(LegalDocumentTab::openSource));
    load();
    // Fatal mode aborts the run at the first breach of the item model rules. The tester stays
    // attached to the end, so it also watches the model through the second opening.
    QAbstractItemModelTester tester(legal->notices()->packages(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(processEventsUntil([&] { return legal->notices()->status() == OpenSourceNoticesState::Status::Ready; }));
    // Ready describes the state, not the view, whose rows may come later. qt-b is the last row, so
    // the checks below wait until the list has got that far.
    ASSERT_TRUE(processEventsUntil([&] { return view->find(QStringLiteral("openSourcePackage_qt-b")) != nullptr; }));
    EXPECT_EQ(textOf("openSourceNoticesHeading"), QStringLiteral("Licenses"));

    // Listed in code-unit order under the header row.
    const QStringList order = {QStringLiteral("Zeta"), QStringLiteral("delta"), QStringLiteral("epsilon"),
                               QStringLiteral("qt-a"), QStringLiteral("qt-b")};
    // Starts at the header, so the first package has to lie below it, and each further one below
    // its predecessor.
    qreal previousY = item("openSourceNoticesListHeader")->y();
    for (const QString& name : order) {
        QQuickItem* row = view->require(QStringLiteral("openSourcePackage_") + name);
        EXPECT_GT(row->y(), previousY) << qPrintable(name);
        previousY = row->y();
    }
    // The header row stands whole at the list's top, the first package right under it.
    QQuickItem* list = item("openSourcePackageList");
    QQuickItem* header = item("openSourceNoticesListHeader");
    EXPECT_GT(header->height(), 32.0);
    // Mapped into the list's own coordinates, where 0 is its visible top; the first package must
    // then begin exactly one header height down.
    EXPECT_EQ(header->mapToItem(list, QPointF(0, 0)).y(), 0.0);
    EXPECT_EQ(view->require(QStringLiteral("openSourcePackage_Zeta"))->mapToItem(list, QPointF(0, 0)).y(),
              header->height());
    // Nothing has been clicked yet: the first package in the list is selected by itself.
    EXPECT_EQ(textOf("openSourceDetailName"), QStringLiteral("Zeta"));
    EXPECT_TRUE(view->require(QStringLiteral("openSourcePackage_Zeta"))->property("selected").toBool());

    view->click(view->require(QStringLiteral("openSourcePackage_qt-a")));
    EXPECT_EQ(textOf("openSourceDetailName"), QStringLiteral("qt-a"));
    EXPECT_EQ(textOf("openSourceDetailCount"), QStringLiteral("2 licenses."));
    // The seam between the two licences of qt-a: the last shared clause, two empty lines, the
    // rule, one empty line, then the second licence's heading.
    EXPECT_TRUE(textOf("openSourceDetailText").contains(QStringLiteral("granted.\n\n\n---\n\nExtra Licence\n\n")));

    QQuickItem* detail = item("openSourcePackageDetail");
    // Makes sure the text is more than two areas tall, so scrolling down by one area height is a
    // real position and the 0 checked later can only come from a reset.
    ASSERT_GT(detail->property("contentHeight").toDouble(), detail->height() * 2);
    detail->setProperty("contentY", detail->height());
    view->click(view->require(QStringLiteral("openSourcePackage_qt-b")));
    EXPECT_EQ(textOf("openSourceDetailName"), QStringLiteral("qt-b"));
    EXPECT_EQ(textOf("openSourceDetailCount"), QStringLiteral("1 license."));
    EXPECT_EQ(detail->property("contentY").toDouble(), 0.0);
    EXPECT_FALSE(view->require(QStringLiteral("openSourcePackage_qt-a"))->property("selected").toBool());

    // Read once per opening: switching tabs keeps them, a new opening reads again.
    view->click(item("legalDocumentTab0"));
    view->click(item("legalDocumentTab2"));
    // The tab was left and shown again, yet the count is still that of the first read.
    EXPECT_EQ(registryReads, 1);
    legal->close();
    runDetached(legal->showDocuments(LegalDocumentTab::openSource));
    // A fresh view for the new request; close ended the earlier one.
    load();
    ASSERT_TRUE(processEventsUntil([&] { return legal->notices()->status() == OpenSourceNoticesState::Status::Ready; }));
    EXPECT_EQ(registryReads, 2);
    // qt-b was selected before closing, so the new opening has gone back to the first package.
    EXPECT_EQ(textOf("openSourceDetailName"), QStringLiteral("Zeta"));
}

TEST_F(LegalDocumentsScreenView, FailingOrEmptyRegistryLeavesTheRestUsable)
{
    // Each case names the registry to use, the item that must show in place of the list, and its
    // exact text. For the failing one that text is the exception's own message.
    const struct {
        const char* name;
        std::function<std::vector<LicenseEntry>()> registry;
        const char* shown;
        QString text;
    } cases[] = {
        {"failing",
         [] () -> std::vector<LicenseEntry> {
             throw LicenseRegistryError("The open-source notices are missing from this build (index).");
         },
         "openSourceNoticesError", QStringLiteral("The open-source notices are missing from this build (index).")},
        {"empty", [] { return std::vector<LicenseEntry>{}; }, "openSourceNoticesEmpty",
         QStringLiteral("No open-source notices found.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the notices tab is shown, since the read happens only then. Both cases run on
        // the same state, so the second also shows that a failed read does not stick.
        registry = c.registry;
        const auto answer = askForAgreement();
        load();
        view->click(item("legalDocumentTab2"));
        ASSERT_TRUE(processEventsUntil([&] {
            const auto status = legal->notices()->status();
            // Either end stops the wait; which one it was is settled by the item that must be
            // visible below.
            return status == OpenSourceNoticesState::Status::Failed || status == OpenSourceNoticesState::Status::Empty;
        }));
        EXPECT_TRUE(visible(c.shown));
        EXPECT_EQ(textOf(c.shown), c.text);
        EXPECT_FALSE(visible("openSourceNoticesHeading"));

        // Still on the notices tab: the agreement can be given there although the notices could
        // not be listed.
        view->click(item("legalAcceptanceCheckbox"));
        view->click(item("legalAcceptContinueButton"));
        ASSERT_TRUE(processEventsUntil([&] { return answer->has_value(); }));
        EXPECT_TRUE(**answer);
        // Without this the second case would find the first one's record, and no page would open
        // for it.
        records.clear();
    }
}

TEST_F(LegalDocumentsScreenView, AnOpenerWaitingWhenThePageGoesHearsNo)
{
    // No view is loaded in this test; the state alone has to answer its openers.
    const auto first = askForAgreement();
    // Another request replaces the page: the first opener is answered false.
    auto closed = std::make_shared<bool>(false);
    runDetached(keepCompletion(legal->showDocuments(LegalDocumentTab::terms), closed));
    ASSERT_TRUE(processEventsUntil([&] { return first->has_value(); }));
    EXPECT_FALSE(**first);
    // The page now serves the reading request, so the agreement mode of the replaced one must not
    // linger.
    EXPECT_FALSE(legal->acceptanceMode());

    const auto second = askForAgreement();
    legal->dispose();
    // Two openers are awaited here: the second agreement request and the earlier reading request.
    // The latter may have ended when it was replaced or at dispose; the check takes either.
    ASSERT_TRUE(processEventsUntil([&] { return second->has_value() && *closed; }));
    EXPECT_FALSE(**second);
    // Being turned away twice has left no record behind.
    EXPECT_FALSE(store.read().has_value());
    // Gone for good: later requests answer at once.
    const auto third = askForAgreement();
    ASSERT_TRUE(processEventsUntil([&] { return third->has_value(); }));
    EXPECT_FALSE(**third);
}
