/*
 * Checks how SearchRepository finds, ranks and previews prompts, tasks and snippets in a small
 * library that is rebuilt for each test. The fixture stores two projects, four tasks and four
 * prompts, then puts the prompts in the full-text index; a test adds its own rows, runs a search
 * through a helper and compares stable keys and previews. Word searches find prompts through that
 * index, so a row added or changed later has to be indexed again before they see it.
 * Regular-expression, tag and punctuation-only searches show up new rows without that step.
 */
#include "library_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;

namespace {

// Built from the code point, so the value does not depend on the encoding of the source text.
// Previews carry it, with a space, at an end where text was cut off.
const QString kEllipsis = QString(QChar(0x2026));

// The rows made here are a shared baseline: tests count hits and spell out full key lists, so one
// more matching word in any of them can break expectations far below.
class SearchRepositoryTest : public corvane::testing::LibraryTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first because the repository and the rows that follow are built on
        // the fixture's db.
        LibraryTest::SetUp();
        search = std::make_unique<SearchRepository>(*db);
        addProject(QStringLiteral("p1"), QStringLiteral("Work"));
        addProject(QStringLiteral("p2"), QStringLiteral("Home"));
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Cleanup sprint"), 10);
        // The only task without a title. Word search shows it as "Untitled task", while a regular
        // expression sees an empty title.
        addTask(QStringLiteral("t2"), QStringLiteral("p1"), std::nullopt, 20);
        addTask(QStringLiteral("t3"), QStringLiteral("p2"), QStringLiteral("Garden plans"), 30);
        // This task has notes but no prompt, so it can be found only as a "conversation:" hit,
        // never through the full-text index.
        addTask(QStringLiteral("t4"), QStringLiteral("p1"), QStringLiteral("Empty task"), 40,
                QStringLiteral("remember the parser notes"));
        // The CR LF inside this text matters: a word-search preview shows it as a plain line feed,
        // whereas regular expressions run over the raw pair.
        addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("Please refactor the parser module\r\nand add tests"),
                  1, 1, 100);
        addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("Write documentation for the lexer"), 2, 1, 200);
        // "Parsing" shares the prefix "pars" with "parser" in d1 but is another word, and the
        // accented letters test case folding outside ASCII.
        addDialog(QStringLiteral("d3"), QStringLiteral("t2"), QString::fromUtf8("Parsing in Unicode: na\u00efve caf\u00e9"), 1,
                  1, 300);
        addDialog(QStringLiteral("d4"), QStringLiteral("t3"), QStringLiteral("Water the tomatoes -> daily"), 1, 1, 400);
        tagDialog(QStringLiteral("d2"), QStringLiteral("docs"));
        // Indexing comes last, so that the index takes in the final text, task title and tags. A
        // later UPDATE through exec leaves the index as it was, which some tests use to make the
        // two disagree.
        indexDialogs({QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3"), QStringLiteral("d4")});
    }

    // Runs the word search with the regular-expression mode left off. A project id limits the hits
    // to that project; nullopt searches across projects.
    std::vector<DialogSearchResult> dialogs(const QString& query, bool caseSensitive = false, bool wholeWord = false,
                                            const std::optional<QString>& projectId = std::nullopt)
    {
        // Designated initializers must follow the order in which SearchModes declares its fields,
        // so caseSensitive has to stay before wholeWord, and regex before both.
        return await(search->searchDialogs(query, {.caseSensitive = caseSensitive, .wholeWord = wholeWord}, projectId));
    }

    // Compiles the pattern itself and calls the regular-expression search directly, going round
    // the mode switch in searchDialogs. RegexModeRunsThePatternOverPromptsAndNoSnippets checks
    // that both routes give the same keys.
    std::vector<DialogSearchResult> regex(const QString& pattern, bool caseSensitive = false,
                                          const std::optional<QString>& projectId = std::nullopt)
    {
        return await(search->searchDialogsByRegex(UserRegex::compile(pattern, caseSensitive), projectId));
    }

    // Keeps the order of the results, so comparing the list checks the ranking as well as which
    // hits came back. Where the rank is not part of the rule, a test sorts the keys first.
    static QStringList keys(const std::vector<DialogSearchResult>& results)
    {
        QStringList result;
        for (const DialogSearchResult& hit : results) {
            result << hit.stableKey();
        }
        return result;
    }

    static QStringList keys(const std::vector<SnippetSearchResult>& results)
    {
        QStringList result;
        for (const SnippetSearchResult& hit : results) {
            result << hit.stableKey();
        }
        return result;
    }

    // The returned reference points into the given vector. With a temporary, as in hit(regex(...),
    // key).preview, it is valid only until the end of that full expression, so bind it to a name
    // only when the vector has one too.
    static const DialogSearchResult& hit(const std::vector<DialogSearchResult>& results, const QString& key)
    {
        for (const DialogSearchResult& result : results) {
            if (result.stableKey() == key) {
                return result;
            }
        }
        // GoogleTest reports the exception as a failure of the running test, with the missing key
        // in the message, so callers need no check of their own.
        throw std::runtime_error("no hit " + key.toStdString());
    }

    std::unique_ptr<SearchRepository> search;
};

// A double quote next to a word empties the result, whether the quotes are paired or not. A query
// that is nothing but a quote is different, see PunctuationQueriesAreSearchedLiterally.
TEST_F(SearchRepositoryTest, BlankAndQuotedQueriesFindNothing)
{
    for (const QString& query : {QString(), QStringLiteral(" \t\n"), QStringLiteral("\"parser\""),
                                 QStringLiteral("refactor \"parser")}) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_TRUE(dialogs(query).empty());
        EXPECT_TRUE(await(search->searchSnippets(query, {})).empty());
    }
}

TEST_F(SearchRepositoryTest, FullTextHitsComeWithMarkedPreviewsAndTaskFields)
{
    // A query word matches as a prefix and without case, so "PARS" reaches "parser" in d1,
    // "Parsing" in d3 and the notes of t4, which makes three hits.
    const auto results = dialogs(QStringLiteral("PARS"));
    ASSERT_EQ(results.size(), 3u);
    // The order between the two prompt hits is left open, so they are sorted before the
    // comparison. That they come before the task hit is still checked, since only the first two
    // places are read.
    QStringList dialogHits = {results[0].stableKey(), results[1].stableKey()};
    dialogHits.sort();
    EXPECT_EQ(dialogHits, (QStringList{"dialog:d1", "dialog:d3"}));
    const DialogSearchResult& d1 = hit(results, QStringLiteral("dialog:d1"));
    EXPECT_EQ(d1.dialogId, QStringLiteral("d1"));
    EXPECT_EQ(d1.conversationId, QStringLiteral("t1"));
    EXPECT_EQ(d1.title, QStringLiteral("Cleanup sprint"));
    EXPECT_EQ(d1.status, QStringLiteral("OPEN"));
    EXPECT_EQ(d1.projectName, QStringLiteral("Work"));
    // The mark goes round the whole word although only its first four letters were typed, and the
    // CR LF of the stored text has become a single line feed.
    EXPECT_EQ(d1.preview, QStringLiteral("Please refactor the <mark>parser</mark> module\nand add tests"));
    const DialogSearchResult& d3 = hit(results, QStringLiteral("dialog:d3"));
    EXPECT_EQ(d3.title, QStringLiteral("Untitled task"));
    EXPECT_TRUE(d3.preview.startsWith(QStringLiteral("<mark>Parsing</mark>")));
    // The task without prompts matches in its notes; dialog hits come first.
    const DialogSearchResult& t4 = results.back();
    EXPECT_EQ(t4.stableKey(), QStringLiteral("conversation:t4"));
    EXPECT_EQ(t4.dialogId, std::nullopt);
    EXPECT_EQ(t4.title, QStringLiteral("Empty task"));
    EXPECT_EQ(t4.preview, QStringLiteral("Task notes: remember the parser notes"));

    EXPECT_EQ(keys(dialogs(QStringLiteral("parser"), false, true)), (QStringList{"dialog:d1", "conversation:t4"}));
    EXPECT_EQ(keys(dialogs(QString::fromUtf8("CAF\u00c9"))), (QStringList{"dialog:d3"}));
    // d1, d3 and t4 all belong to p1, so the filter for p2 leaves nothing.
    EXPECT_EQ(keys(dialogs(QStringLiteral("pars"), false, false, QStringLiteral("p2"))), QStringList{});
    // Every indexed column counts: the task title copied into the index finds
    // the prompt, whose preview then has no mark.
    const auto byTitle = dialogs(QStringLiteral("plans"));
    ASSERT_EQ(keys(byTitle), (QStringList{"dialog:d4"}));
    EXPECT_EQ(byTitle[0].preview, QStringLiteral("Water the tomatoes -> daily"));
}

// Operators, column filters and stars in the query are never full-text syntax:
// every token is required, quoted.
TEST_F(SearchRepositoryTest, UserTextNeverBecomesFullTextSyntax)
{
    // Taken as an operator, OR would return d1 and d2. Taken as a word it must be found like the
    // other two, and no row holds all three.
    EXPECT_TRUE(dialogs(QStringLiteral("lexer OR parser")).empty());
    EXPECT_TRUE(dialogs(QStringLiteral("parser NOT refactor")).empty());
    EXPECT_TRUE(dialogs(QStringLiteral("body:parser")).empty());
    EXPECT_TRUE(dialogs(QStringLiteral("NEAR(parser module")).empty());
    // Punctuation attached to a word is dropped, for task hits too: the notes of t4 hold no star
    // or bracket and still match. A free-standing piece such as "->" is treated differently, see
    // PunctuationQueriesAreSearchedLiterally.
    for (const QString& query : {QStringLiteral("parser*"), QStringLiteral("^parser"), QStringLiteral("-parser"),
                                 QStringLiteral("parser)"), QStringLiteral("(parser"), QStringLiteral("parser:"),
                                 QStringLiteral("{parser}"), QStringLiteral("+parser")}) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(keys(dialogs(query)), (QStringList{"dialog:d1", "conversation:t4"}));
    }
}

TEST_F(SearchRepositoryTest, TaskTitleHitsOnlyForTasksWithoutADialogHit)
{
    // The index still holds the old title; the task's own title is matched.
    exec(QStringLiteral("UPDATE conversations SET title = 'Orchard layout' WHERE id = 't3'"));
    const auto results = dialogs(QStringLiteral("orchard"));
    ASSERT_EQ(keys(results), (QStringList{"conversation:t3"}));
    EXPECT_EQ(results[0].dialogId, std::nullopt);
    EXPECT_EQ(results[0].title, QStringLiteral("Orchard layout"));
    EXPECT_EQ(results[0].preview, QStringLiteral("Task: Orchard layout"));
    EXPECT_EQ(results[0].projectName, QStringLiteral("Home"));
    // The old title is still in the index, so "garden" goes on finding the prompt although the
    // task no longer carries that word.
    EXPECT_EQ(keys(dialogs(QStringLiteral("garden"))), (QStringList{"dialog:d4"}));

    // Exact case: full-text candidates from the title column are kept only
    // when the case agrees, and a task with a dialog hit gets no title hit.
    const auto exact = dialogs(QStringLiteral("Cleanup"), true);
    // The two hits are d1 and d2, both prompts of t1. The task itself would match by title as well
    // and would make three if it were not excluded.
    EXPECT_EQ(exact.size(), 2u);
    // The body of d2 has no "Cleanup", so the preview comes from the field that matched, with that
    // field's label in front.
    EXPECT_EQ(hit(exact, QStringLiteral("dialog:d2")).preview, QStringLiteral("Task: Cleanup sprint"));
    EXPECT_TRUE(dialogs(QStringLiteral("cleanup"), true).empty());
    EXPECT_EQ(keys(dialogs(QStringLiteral("Orchard"), true)), (QStringList{"conversation:t3"}));
    EXPECT_TRUE(dialogs(QStringLiteral("orcharD"), true).empty());
}

// More tasks with dialog hits than parameters are bound one by one.
TEST_F(SearchRepositoryTest, TaskTitleHitsExcludeEveryTaskWithADialogHitHoweverMany)
{
    run([](SqlConnection& c) {
        // Every title in this loop matches "alpha" too, so a task that slipped past the exclusion
        // would add a second hit and push the count above 701. The index is synced last in each
        // round, after the title and the prompt are stored.
        for (int i = 0; i < 700; ++i) {
            const QString task = QStringLiteral("many-%1").arg(i);
            c.insert(ConversationsCompanion::insert(task, QStringLiteral("p2"), 1, 1, 1));
            c.execute(QStringLiteral("UPDATE conversations SET title = 'alpha task' WHERE id = ?"), {task});
            DialogsCompanion dialog = DialogsCompanion::insert(task + QStringLiteral("-d"), task, 1, 1);
            dialog.draftText = QStringLiteral("alpha");
            c.insert(dialog);
            SearchRepository::syncDialogIndex(c, task + QStringLiteral("-d"));
        }
    });
    addTask(QStringLiteral("late"), QStringLiteral("p2"), QStringLiteral("other"));
    addDialog(QStringLiteral("late-d"), QStringLiteral("late"), QStringLiteral("nothing"));
    indexDialogs({QStringLiteral("late-d")});
    // Renamed after indexing, so the index knows this task only by words that do not match. It can
    // be found by its own title alone and gives the one task hit after the 700 prompts.
    exec(QStringLiteral("UPDATE conversations SET title = 'alpha task' WHERE id = 'late'"));

    const auto results = dialogs(QStringLiteral("alpha"));
    ASSERT_EQ(results.size(), 701u);
    EXPECT_EQ(results.back().stableKey(), QStringLiteral("conversation:late"));
    EXPECT_TRUE(results[699].dialogId.has_value());
}

TEST_F(SearchRepositoryTest, TaskLevelHitsOrderByFieldPositionThenRecency)
{
    // The field decides first, then the offset of the match, then the newer time. "zebra two" (50)
    // and "zebra one" (5) both match the title at offset 0, so the newer leads; "a zebra" matches
    // at offset 2 and follows despite its 90; the notes match comes last although it has offset 0
    // and the newest time, 99.
    addTask(QStringLiteral("older"), QStringLiteral("p2"), QStringLiteral("zebra one"), 5);
    addTask(QStringLiteral("newer"), QStringLiteral("p2"), QStringLiteral("zebra two"), 50);
    addTask(QStringLiteral("later"), QStringLiteral("p2"), QStringLiteral("a zebra"), 90);
    addTask(QStringLiteral("notes"), QStringLiteral("p2"), QStringLiteral("none"), 99, QStringLiteral("zebra"));
    EXPECT_EQ(keys(dialogs(QStringLiteral("zebra"))), (QStringList{"conversation:newer", "conversation:older",
                                                                   "conversation:later", "conversation:notes"}));
}

// The task-level candidates are narrowed in SQL before the matcher runs;
// nothing the matcher would accept may be narrowed away.
TEST_F(SearchRepositoryTest, TaskLevelHitsSurviveTheCandidateNarrowing)
{
    addProject(QStringLiteral("p3"), QStringLiteral("Quarry Lane"));
    // U+212A KELVIN SIGN and U+017F LONG S fold to ASCII "k" and "s".
    addTask(QStringLiteral("kelvin"), QStringLiteral("p2"), QString::fromUtf8("\u212Aelvin scale"), 60);
    addTask(QStringLiteral("longs"), QStringLiteral("p2"), QString::fromUtf8("Ca\u017Fe file"), 61);
    addTask(QStringLiteral("cafe"), QStringLiteral("p2"), QString::fromUtf8("CAF\u00C9 menu"), 62);
    // Line breaks and tabs separate words just as spaces do, and the task preview folds each run
    // of them into one space.
    addTask(QStringLiteral("notes"), QStringLiteral("p2"), QStringLiteral("Errands"), 63,
            QStringLiteral("first line\n\tsecond\tline\r\nthird"));
    // "errands quarry" needs one word from the title and the other from the project name, so the
    // fields of a task are matched together. The preview then shows the title; the project name is
    // shown only when the title has no match.
    addTask(QStringLiteral("project"), QStringLiteral("p3"), QStringLiteral("Errands too"), 64);
    // The underscore belongs to a word, so "snake_case" is one unit that matches the start of
    // "Snake_Case_Name", and with exact case only in the stored spelling.
    addTask(QStringLiteral("snake"), QStringLiteral("p2"), QStringLiteral("Rename Snake_Case_Name"), 65);
    // A task with a visible dialog (not in the index, so no dialog hit)
    // takes title hits only.
    addTask(QStringLiteral("with-dialog"), QStringLiteral("p2"), QString::fromUtf8("\u212Aettle"), 66);
    addDialog(QStringLiteral("kettle-d"), QStringLiteral("with-dialog"), QStringLiteral("unrelated"));

    const struct {
        QString query;
        bool caseSensitive;
        QStringList expected;
        QString lastPreview;
    } cases[] = {
        {QStringLiteral("KELVIN"), false, {"conversation:kelvin"}, QString::fromUtf8("Task: \u212Aelvin scale")},
        {QStringLiteral("kettle"), false, {"conversation:with-dialog"}, QString::fromUtf8("Task: \u212Aettle")},
        {QStringLiteral("case fi"), false, {"conversation:longs"}, QString::fromUtf8("Task: Ca\u017Fe file")},
        {QString::fromUtf8("caf\u00E9"), false, {"dialog:d3", "conversation:cafe"}, QString::fromUtf8("Task: CAF\u00C9 menu")},
        {QStringLiteral("second line"), false, {"conversation:notes"},
         QStringLiteral("Task notes: first line second line third")},
        {QStringLiteral("errands quarry"), false, {"conversation:project"}, QStringLiteral("Task: Errands too")},
        {QStringLiteral("quarry"), false, {"conversation:project"}, QStringLiteral("Project: Quarry Lane")},
        {QStringLiteral("snake_case"), false, {"conversation:snake"}, QStringLiteral("Task: Rename Snake_Case_Name")},
        {QStringLiteral("Snake_Case"), true, {"conversation:snake"}, QStringLiteral("Task: Rename Snake_Case_Name")},
        {QStringLiteral("snake_case"), true, {}, QString()},
        {QStringLiteral("Quarry"), true, {"conversation:project"}, QStringLiteral("Project: Quarry Lane")},
        {QString::fromUtf8("\u212Aelvin"), true, {"conversation:kelvin"}, QString::fromUtf8("Task: \u212Aelvin scale")},
        {QStringLiteral("Kelvin"), true, {}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const auto results = dialogs(c.query, c.caseSensitive);
        EXPECT_EQ(keys(results), c.expected);
        // EXPECT_EQ lets the test go on after a mismatch, and back() on an empty vector is
        // undefined, so the check has to stay.
        if (!results.empty()) {
            EXPECT_EQ(results.back().preview, c.lastPreview);
        }
    }
}

// Every character whose case folding is an ASCII token character, found by
// the matcher's own comparison, still yields a hit without case.
TEST_F(SearchRepositoryTest, EveryCharacterFoldingToAsciiKeepsItsTaskHit)
{
    const QString asciiTokenCharacters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    QList<std::pair<QString, QChar>> folding;  // (character, the ASCII one it equals)
    // Starts right after ASCII and covers the Basic Multilingual Plane and the plane above it.
    for (char32_t code = 0x80; code < 0x20000; ++code) {
        // Surrogate code points are not characters by themselves, only halves of a UTF-16 pair.
        if (code >= 0xD800 && code < 0xE000) {
            continue;
        }
        const QString character = QString::fromUcs4(&code, 1);
        // Both cases of a letter are tried, so one character can be listed twice: U+212A equals
        // both "k" and "K" and gets two entries, each with a task of its own.
        for (const QChar ascii : asciiTokenCharacters) {
            if (character.compare(QString(ascii), Qt::CaseInsensitive) == 0) {
                folding.append({character, ascii});
            }
        }
    }
    // Without this check an empty list would skip both loops and the test would pass having tried
    // nothing.
    ASSERT_FALSE(folding.isEmpty());
    for (qsizetype i = 0; i < folding.size(); ++i) {
        // The letters on both sides keep the character inside a word and keep the query from
        // matching the baseline rows. The position in the list ties each task to its query in the
        // next loop.
        addTask(QStringLiteral("fold-%1").arg(i), QStringLiteral("p2"), QStringLiteral("zq") + folding[i].first
                + QStringLiteral("qz"));
    }
    for (qsizetype i = 0; i < folding.size(); ++i) {
        const QString query = QStringLiteral("ZQ") + folding[i].second + QStringLiteral("QZ");
        SCOPED_TRACE(query.toStdString());
        // Asks for containment, not equality, because the query is the same without case for every
        // character that folds to the same letter, so several tasks can answer it.
        EXPECT_TRUE(keys(dialogs(query)).contains(QStringLiteral("conversation:fold-%1").arg(i)));
    }
}

TEST_F(SearchRepositoryTest, PunctuationQueriesAreSearchedLiterally)
{
    // The query has no word character to look up in the index, so the characters are searched as
    // they stand, and the preview has no mark.
    const auto arrows = dialogs(QStringLiteral("->"));
    ASSERT_EQ(keys(arrows), (QStringList{"dialog:d4"}));
    EXPECT_EQ(arrows[0].preview, QStringLiteral("Water the tomatoes -> daily"));
    // A word and a piece of punctuation: dialog hits need the word only, task
    // hits need both.
    addTask(QStringLiteral("t5"), QStringLiteral("p2"), QStringLiteral("tomatoes"), 1, QStringLiteral("no arrow"));
    EXPECT_EQ(keys(dialogs(QStringLiteral("tomatoes ->"))), (QStringList{"dialog:d4"}));
    addTask(QStringLiteral("t6"), QStringLiteral("p2"), QStringLiteral("tomatoes ->"), 1);
    EXPECT_EQ(keys(dialogs(QStringLiteral("tomatoes ->"))), (QStringList{"dialog:d4", "conversation:t6"}));
    // A lone double quote has no token character and is searched literally.
    addDialog(QStringLiteral("d-quote"), QStringLiteral("t3"), QStringLiteral("say \"hi\""), 9);
    EXPECT_EQ(keys(dialogs(QStringLiteral("\""))), (QStringList{"dialog:d-quote"}));
}

TEST_F(SearchRepositoryTest, HiddenDialogsAndTasksAreNotFoundThoughStillIndexed)
{
    // Only the flag on the row changes. With d1 hidden, the notes of t4 are the one remaining
    // match for "parser".
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d1"), true);
    EXPECT_EQ(keys(dialogs(QStringLiteral("parser"), false, true)), (QStringList{"conversation:t4"}));
    // Hiding a project hides its tasks and their prompts with it, while d4 in the other project
    // can still be found.
    setPendingDelete(SyncEntityType::project, QStringLiteral("p1"), true);
    EXPECT_TRUE(dialogs(QStringLiteral("parser"), false, true).empty());
    EXPECT_TRUE(regex(QStringLiteral("parser")).empty());
    EXPECT_EQ(keys(dialogs(QStringLiteral("tomatoes"))), (QStringList{"dialog:d4"}));
    // Any value in archived_at counts as archived. It is set on the task, yet the task's prompt
    // disappears as well.
    exec(QStringLiteral("UPDATE conversations SET archived_at = 1 WHERE id = 't3'"));
    EXPECT_TRUE(dialogs(QStringLiteral("tomatoes")).empty());
}

TEST_F(SearchRepositoryTest, ExactCaseKeepsOnlyTrueHitsAndMayMatchAcrossFields)
{
    addTask(QStringLiteral("t5"), QStringLiteral("p2"), QStringLiteral("Release Notes"), 50);
    addDialog(QStringLiteral("upper"), QStringLiteral("t5"), QStringLiteral("The API is ready"), 1, 1, 10);
    addDialog(QStringLiteral("lower"), QStringLiteral("t5"), QStringLiteral("the api is ready"), 2, 1, 20);
    addDialog(QStringLiteral("longer"), QStringLiteral("t5"), QStringLiteral("APIS everywhere"), 3, 1, 30);
    addDialog(QStringLiteral("tagged"), QStringLiteral("t5"), QStringLiteral("untitled thing"), 4, 1, 40);
    tagDialog(QStringLiteral("tagged"), QStringLiteral("Urgent"));
    indexDialogs({QStringLiteral("upper"), QStringLiteral("lower"), QStringLiteral("longer"), QStringLiteral("tagged")});

    const auto sortedKeys = [&](const std::vector<DialogSearchResult>& results) {
        QStringList found = keys(results);
        found.sort();
        return found;
    };
    // Exact case alone still matches prefixes, so "APIS" counts. Adding whole word below drops it
    // and leaves only the prompt with "API" standing alone.
    EXPECT_EQ(sortedKeys(dialogs(QStringLiteral("API"), true)), (QStringList{"dialog:longer", "dialog:upper"}));
    const auto whole = dialogs(QStringLiteral("API"), true, true);
    ASSERT_EQ(keys(whole), (QStringList{"dialog:upper"}));
    // With exact case the preview is plain text, without the mark tags of the ordinary word
    // search.
    EXPECT_EQ(whole[0].preview, QStringLiteral("The API is ready"));

    // One chunk in the body, the other in the task title.
    const auto across = dialogs(QStringLiteral("ready Release"), true);
    EXPECT_EQ(sortedKeys(across), (QStringList{"dialog:lower", "dialog:upper"}));
    // The body holds only "ready" and the title only "Release", yet the preview shows the body: it
    // comes first when it has a match of its own.
    EXPECT_EQ(hit(across, QStringLiteral("dialog:lower")).preview, QStringLiteral("the api is ready"));
    EXPECT_TRUE(dialogs(QStringLiteral("ready release"), true).empty());

    const auto tags = dialogs(QStringLiteral("Urgent"), true);
    ASSERT_EQ(keys(tags), (QStringList{"dialog:tagged"}));
    EXPECT_EQ(tags[0].preview, QStringLiteral("Tags: Urgent"));
}

TEST_F(SearchRepositoryTest, RegexSearchRanksBodyHitsBeforeTitleHitsAndSeesRawText)
{
    addDialog(QStringLiteral("d5"), QStringLiteral("t1"), QStringLiteral("unrelated words"), 3, 1, 500);
    // A title match makes every dialog of the task a hit, newest first, after
    // the body hits.
    const auto results = regex(QStringLiteral("sprint|tests"));
    EXPECT_EQ(keys(results), (QStringList{"dialog:d1", "dialog:d5", "dialog:d2"}));
    // The window starts 40 characters before the match, counted in the raw text: "tests" is at
    // offset 43 with CR and LF counted, so the cut falls at 3 and drops "Ple". The line break is
    // folded into one space only after the cut; folding first would have moved the start by one.
    EXPECT_EQ(results[0].preview, kEllipsis + QStringLiteral(" ase refactor the parser module and add tests"));
    EXPECT_EQ(results[1].preview, QStringLiteral("Task: Cleanup sprint"));
    EXPECT_EQ(keys(regex(QStringLiteral("REFACTOR"))), (QStringList{"dialog:d1"}));
    EXPECT_TRUE(regex(QStringLiteral("REFACTOR"), true).empty());

    // The raw draft text, CR LF included.
    EXPECT_EQ(keys(regex(QStringLiteral("module\\r\\nand"))), (QStringList{"dialog:d1"}));
    // The dollar sign also matches at the end of a line inside the text, here in front of the CR
    // LF.
    EXPECT_EQ(keys(regex(QStringLiteral("module$"))), (QStringList{"dialog:d1"}));
    // An anchored pattern can match a tags text or a project name as a whole, and the label in the
    // preview tells which field it was.
    EXPECT_EQ(hit(regex(QStringLiteral("^docs$")), QStringLiteral("dialog:d2")).preview, QStringLiteral("Tags: docs"));
    EXPECT_EQ(hit(regex(QStringLiteral("^Home$")), QStringLiteral("dialog:d4")).preview, QStringLiteral("Project: Home"));
    const auto notes = regex(QStringLiteral("remember"));
    ASSERT_EQ(keys(notes), (QStringList{"conversation:t4"}));
    EXPECT_EQ(notes[0].preview, QStringLiteral("Task notes: remember the parser notes"));
    EXPECT_TRUE(regex(QStringLiteral("tomato"), false, QStringLiteral("p1")).empty());

    // A pattern that matches the empty text matches every visible dialog and
    // every task without dialogs.
    EXPECT_EQ(regex(QStringLiteral("x*")).size(), 6u);
}

// The modes as one value: in regular-expression mode the query is the
// user's pattern over the prompts; snippets are searched by words only.
TEST_F(SearchRepositoryTest, RegexModeRunsThePatternOverPromptsAndNoSnippets)
{
    // A word search would find this snippet, so the empty result at the end of the test comes from
    // the mode and not from a lack of matches.
    addSnippet(QStringLiteral("s1"), QStringLiteral("Refactor"), QStringLiteral("refactor notes"), 100);
    const SearchModes regexMode{.regex = true};
    EXPECT_EQ(keys(await(search->searchDialogs(QStringLiteral("REFACTOR|lexer"), regexMode, std::nullopt))),
              keys(regex(QStringLiteral("REFACTOR|lexer"))));
    EXPECT_TRUE(
        await(search->searchDialogs(QStringLiteral("REFACTOR"), {.regex = true, .caseSensitive = true}, std::nullopt))
            .empty());
    // A pattern that does not compile reaches the caller as an exception, so it cannot be mistaken
    // for a search without hits.
    EXPECT_THROW(await(search->searchDialogs(QStringLiteral("(unclosed"), regexMode, std::nullopt)),
                 InvalidUserRegexError);
    EXPECT_EQ(keys(await(search->searchSnippets(QStringLiteral("refactor"), {}))), (QStringList{"snippet:s1"}));
    EXPECT_TRUE(await(search->searchSnippets(QStringLiteral("refactor"), regexMode)).empty());
}

TEST_F(SearchRepositoryTest, RegexTiesKeepTheOrderOfTheJoinedPromptScan)
{
    // Every prompt below is a title hit at offset 0 with the same update time,
    // so only the order in which the prompts are read separates them: by row
    // over all projects; within one project, tasks newest activity first, then
    // each task's prompts by status and row (not by sort order).
    addTask(QStringLiteral("tie-a"), QStringLiteral("p2"), QStringLiteral("Tie alpha"), 7);
    addTask(QStringLiteral("tie-b"), QStringLiteral("p2"), QStringLiteral("Tie beta"), 9);
    addDialog(QStringLiteral("a1"), QStringLiteral("tie-a"), QStringLiteral("x"), 2);
    addDialog(QStringLiteral("b1"), QStringLiteral("tie-b"), QStringLiteral("x"), 2);
    addDialog(QStringLiteral("a2"), QStringLiteral("tie-a"), QStringLiteral("x"), 1);
    addDialog(QStringLiteral("b2"), QStringLiteral("tie-b"), QStringLiteral("x"), 1);
    // "DONE" sorts before "OPEN", which puts b2 ahead of b1 within their task although it was
    // added later.
    exec(QStringLiteral("UPDATE dialogs SET status = 'DONE' WHERE id = 'b2'"));

    EXPECT_EQ(keys(regex(QStringLiteral("^Tie"))),
              (QStringList{"dialog:a1", "dialog:b1", "dialog:a2", "dialog:b2"}));
    // tie-b has the newer activity, 9 against 7, so its prompts come first, b2 before b1 by
    // status. In tie-a both prompts are open and row order decides: a1 stays ahead of a2 even
    // though its sort order is 2 and that of a2 is 1.
    EXPECT_EQ(keys(regex(QStringLiteral("^Tie"), false, QStringLiteral("p2"))),
              (QStringList{"dialog:b2", "dialog:b1", "dialog:a1", "dialog:a2"}));
}

TEST_F(SearchRepositoryTest, RegexTagsTextFollowsTagIdsAndHiddenPromptsStayOut)
{
    // Tag texts join the names in tag id order, whatever the names or the
    // order of tagging.
    exec(QStringLiteral("INSERT INTO tags (id, name, normalized_name, created_at, updated_at) VALUES "
                        "('a-tag', 'Zulu', 'zulu', 1, 1), ('b-tag', 'Alpha', 'alpha', 1, 1)"));
    // The links are added with b-tag first. Sorting by name or by link order would both give
    // "Alpha Zulu", so only tag id order explains the expected "Zulu Alpha".
    exec(QStringLiteral("INSERT INTO dialog_tags (dialog_id, tag_id, created_at) VALUES "
                        "('d4', 'b-tag', 1), ('d4', 'a-tag', 1)"));
    const auto tagged = regex(QStringLiteral("Zulu"));
    ASSERT_EQ(keys(tagged), (QStringList{"dialog:d4"}));
    EXPECT_EQ(tagged[0].preview, QStringLiteral("Tags: Zulu Alpha"));

    // An untagged prompt has an empty tags text, which an empty pattern matches.
    addDialog(QStringLiteral("plain"), QStringLiteral("t1"), QStringLiteral("abc"), 5);
    const auto empty = regex(QStringLiteral("^$"));
    EXPECT_EQ(keys(empty), (QStringList{"dialog:d1", "dialog:d3", "dialog:plain"}));
    // d3 has no title and no tags. The preview names the title, so the title is tried before the
    // tags.
    EXPECT_EQ(hit(empty, QStringLiteral("dialog:d3")).preview, QStringLiteral("Task: "));
    EXPECT_EQ(hit(empty, QStringLiteral("dialog:plain")).preview, QStringLiteral("Tags: "));

    const QString bodies = QStringLiteral("refactor|documentation|Parsing|tomatoes");
    // Body hits are ranked by where the match starts: "Parsing" at 0 in d3, "documentation" at 6
    // in d2, "refactor" at 7 in d1 and "tomatoes" at 10 in d4. Their age plays no part, or d4
    // would lead.
    EXPECT_EQ(keys(regex(bodies)), (QStringList{"dialog:d3", "dialog:d2", "dialog:d1", "dialog:d4"}));
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d1"), true);
    setPendingDelete(SyncEntityType::conversation, QStringLiteral("t2"), true);
    EXPECT_EQ(keys(regex(bodies)), (QStringList{"dialog:d2", "dialog:d4"}));
    setPendingDelete(SyncEntityType::project, QStringLiteral("p2"), true);
    EXPECT_EQ(keys(regex(bodies)), (QStringList{"dialog:d2"}));
    // Clearing the flag is enough to bring the prompt back, in its old place by match offset.
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d1"), false);
    EXPECT_EQ(keys(regex(bodies)), (QStringList{"dialog:d2", "dialog:d1"}));
}

// A pattern the engine gives up on for some prompt cannot tell whether that
// prompt matches: the search reports it instead of a silently partial list.
TEST_F(SearchRepositoryTest, CatastrophicRegexIsReportedNotSilentlyIncomplete)
{
    // The "!" after the long run stops the dollar sign from matching, so the engine tries the many
    // ways of splitting the run until it reaches its limit.
    addDialog(QStringLiteral("bomb"), QStringLiteral("t3"), QString(5000, QLatin1Char('a')) + QStringLiteral("!"), 5);
    // This prompt does match the patterns below, yet the search throws all the same and does not
    // return it as a partial result.
    addDialog(QStringLiteral("plain"), QStringLiteral("t3"), QStringLiteral("aaa"), 6);
    EXPECT_THROW(regex(QStringLiteral("(a+)+$")), UserRegexTooComplexError);
    EXPECT_THROW(regex(QStringLiteral("^(a|aa)+$")), UserRegexTooComplexError);
    // Ordinary patterns over the same prompts are unaffected.
    EXPECT_EQ(keys(regex(QStringLiteral("^a+$"))), QStringList{"dialog:plain"});
}

// Only a prompt that could be in the list ends the search: one that is
// hidden or out of the project, or that lacks a run every match contains
// (and so cannot match), is left out without a word.
TEST_F(SearchRepositoryTest, OnlyPromptsThatCouldMatchEndTheSearchAsTooComplex)
{
    const QString bomb = QString(5000, QLatin1Char('a')) + QStringLiteral("!");
    const QString pattern = QStringLiteral("(a+)+$");
    addDialog(QStringLiteral("hidden"), QStringLiteral("t3"), bomb, 5);
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("hidden"), true);
    addDialog(QStringLiteral("other"), QStringLiteral("t3"), bomb + QStringLiteral(" zq"), 6);
    // No text of the baseline has a line that ends in "a", so an empty list is the right answer
    // here, and it also shows that neither long prompt stopped the search.
    EXPECT_EQ(keys(regex(pattern, false, QStringLiteral("p1"))), QStringList{});
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("other"), true);
    EXPECT_EQ(keys(regex(pattern)), QStringList{});

    // "zq" is in every match: the prompt without it is never run, the one with it is.
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("hidden"), false);
    EXPECT_EQ(keys(regex(QStringLiteral("(a+)+zq"))), QStringList{});
    // "a" is the only letter this pattern requires and the visible long prompt has it, so the
    // prompt is run and the limit is reached.
    EXPECT_THROW(regex(pattern), UserRegexTooComplexError);
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("other"), false);
    // The prompt now visible does contain "zq", but behind "! " and not right after the run of
    // "a". It passes the check for required text, is run, and exhausts the engine.
    EXPECT_THROW(regex(QStringLiteral("(a+)+zq")), UserRegexTooComplexError);
}

TEST_F(SearchRepositoryTest, PreviewsCutAWindowAroundTheMatch)
{
    // TARGET spans offsets 51 to 57 in 138 characters. A body preview keeps 40 characters before
    // the match and 68 after it, so from 11 up to 125, which is the mid(11, 114) expected below,
    // with an ellipsis at both ends.
    const QString body = QString(50, QLatin1Char('x')) + QStringLiteral(" TARGET ") + QString(80, QLatin1Char('y'));
    addDialog(QStringLiteral("long"), QStringLiteral("t3"), body, 5);
    // Exactly 40 characters before the match and 68 after it: the largest text that fits the
    // window, so nothing is cut and no ellipsis may appear.
    addDialog(QStringLiteral("edges"), QStringLiteral("t3"),
              QString(40, QLatin1Char('u')) + QStringLiteral("EDGE") + QString(68, QLatin1Char('v')), 6);
    addTask(QStringLiteral("t5"), QStringLiteral("p2"), QString(30, QLatin1Char('w')) + QStringLiteral(" LABEL ") +
                                                             QString(50, QLatin1Char('z')));
    EXPECT_EQ(regex(QStringLiteral("TARGET"), true)[0].preview,
              kEllipsis + QLatin1Char(' ') + body.mid(11, 114) + QLatin1Char(' ') + kEllipsis);
    const auto edges = regex(QStringLiteral("EDGE"), true);
    EXPECT_FALSE(edges[0].preview.contains(kEllipsis));
    const auto labelled = regex(QStringLiteral("LABEL"), true);
    // Titles get a narrower window, 20 characters before the match and 36 after it. LABEL spans 31
    // to 36, so the cut starts at 11 and leaves 19 of the 30 "w", and after the match one space
    // and 35 "z" remain.
    EXPECT_EQ(labelled[0].preview, QStringLiteral("Task: ") + kEllipsis + QLatin1Char(' ') + QString(19, QLatin1Char('w'))
                                       + QStringLiteral(" LABEL ") + QString(35, QLatin1Char('z')) + QLatin1Char(' ')
                                       + kEllipsis);
}

TEST_F(SearchRepositoryTest, TagSearchNeedsEveryTagAndListsNewestFirst)
{
    tagDialog(QStringLiteral("d1"), QStringLiteral("docs"));
    tagDialog(QStringLiteral("d1"), QStringLiteral("urgent"));
    tagDialog(QStringLiteral("d4"), QStringLiteral("docs"));
    // The preview of a tag hit is the draft text with the spaces at both ends removed.
    exec(QStringLiteral("UPDATE dialogs SET draft_text = '  padded  ' WHERE id = 'd4'"));
    const auto search = [&](const QStringList& ids, const std::optional<QString>& project = std::nullopt) {
        // The lambda has the same name as the member, so the repository must be reached through
        // this.
        return await(this->search->searchDialogsByTagIds(ids, project));
    };
    // Ids are trimmed and blank ones ignored. Since every tag is required, a padded or blank id
    // taken as it stands would match no tag and empty the result.
    const auto docs = search({QStringLiteral("tag-docs"), QStringLiteral(" tag-docs "), QStringLiteral("  ")});
    EXPECT_EQ(keys(docs), (QStringList{"dialog:d4", "dialog:d2", "dialog:d1"}));
    EXPECT_EQ(docs[0].preview, QStringLiteral("padded"));
    EXPECT_EQ(docs[0].title, QStringLiteral("Garden plans"));
    EXPECT_EQ(keys(search({QStringLiteral("tag-docs"), QStringLiteral("tag-urgent")})), (QStringList{"dialog:d1"}));
    EXPECT_EQ(keys(search({QStringLiteral("tag-docs")}, QStringLiteral("p1"))), (QStringList{"dialog:d2", "dialog:d1"}));
    // Without a usable tag id the search returns nothing; it does not fall back to listing every
    // prompt.
    EXPECT_TRUE(search({}).empty());
    EXPECT_TRUE(search({QStringLiteral(" ")}).empty());
}

TEST_F(SearchRepositoryTest, SnippetSearchByWordsExactCaseAndLiterally)
{
    for (int i = 0; i < 20; ++i) {
        // The id is padded to two digits, giving "s07", while title and text hold the bare number.
        // So "phrase 7" finds one snippet: in 17 the 7 is not at the start of the word.
        addSnippet(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Snippet %1").arg(i),
                   QStringLiteral("Common Phrase number %1").arg(i), 100 + i);
    }
    addSnippet(QStringLiteral("arrow"), QStringLiteral("Arrow -> here"), QStringLiteral("body -> too"), 500);
    addSnippet(QStringLiteral("arrow-body"), QStringLiteral("Plain"), QStringLiteral("x -> y"), 400);
    addSnippet(QStringLiteral("archived"), QStringLiteral("Common"), QStringLiteral("common phrase"), 600);
    exec(QStringLiteral("UPDATE snippets SET archived_at = 1 WHERE id = 'archived'"));
    // The UPDATE before this goes straight to the table, so the snippet's index entry has to be
    // synced by hand.
    run([](SqlConnection& c) { SearchRepository::syncSnippetIndex(c, QStringLiteral("archived")); });

    const auto words = await(search->searchSnippets(QStringLiteral("phrase 7"), {}));
    ASSERT_EQ(keys(words), (QStringList{"snippet:s07"}));
    EXPECT_EQ(words[0].preview, QStringLiteral("Common <mark>Phrase</mark> number <mark>7</mark>"));
    // Twenty snippets match, but a snippet search returns at most 16. The limit holds with exact
    // case as well.
    EXPECT_EQ(await(search->searchSnippets(QStringLiteral("common"), {})).size(), 16u);
    EXPECT_EQ(await(search->searchSnippets(QStringLiteral("Common"), {.caseSensitive = true})).size(), 16u);
    EXPECT_TRUE(await(search->searchSnippets(QStringLiteral("COMMON"), {.caseSensitive = true})).empty());

    const auto literal = await(search->searchSnippets(QStringLiteral("->"), {}));
    ASSERT_EQ(keys(literal), (QStringList{"snippet:arrow", "snippet:arrow-body"}));
    // This snippet has the arrow in its title and in its text. The title is preferred and
    // labelled, while a match in the text alone, as in the next hit, is shown without a label.
    EXPECT_EQ(literal[0].preview, QStringLiteral("Title: Arrow -> here"));
    EXPECT_EQ(literal[1].preview, QStringLiteral("x -> y"));
}

TEST_F(SearchRepositoryTest, LiteralSnippetScanKeepsSixteenOfTheSixtyFourNewest)
{
    // The times run from 100 to 169, so the 64 newest are s06 to s69. The only "~~~" is in s00,
    // the oldest of the 70, which the scan never reaches; that is why the last search finds
    // nothing although a match is stored.
    for (int i = 0; i < 70; ++i) {
        addSnippet(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("T"),
                   i == 0 ? QStringLiteral("oldest ~~~") : QStringLiteral("has ~~ mark"), 100 + i);
    }
    const auto results = await(search->searchSnippets(QStringLiteral("~~"), {}));
    ASSERT_EQ(results.size(), 16u);
    EXPECT_EQ(results[0].snippetId, QStringLiteral("s69"));
    EXPECT_TRUE(await(search->searchSnippets(QStringLiteral("~~~"), {})).empty());
}

}  // namespace
