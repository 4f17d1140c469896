// The tuned search paths against a plain reference: a generated library with
// hidden, archived and moved items, prompt-less tasks with notes, CRLF bodies
// and characters whose case mapping is unusual (long s, Kelvin sign) is
// searched in every mode, and each result list must equal, field for field
// and in order, what the straightforward statements below give. The tuned
// paths run as the application runs them, on the read-only worker; the
// reference runs on the writer.
#include "core/utils/text_normalizer.h"
#include "core/workspace_search_matcher.h"
#include "infrastructure/repositories/search_repository_internal.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <random>

using namespace corvane;
using namespace corvane::search_internal;
using corvane::testing::await;

namespace {

// ----- the reference: every visible prompt and task, read the plain way ---------------

// Not archived, neither it nor its project waiting for a delete, in the project if given.
const QString kVisibleTask = QStringLiteral(
    "c.archived_at IS NULL\n"
    "AND NOT EXISTS (SELECT 1 FROM entity_sync_meta m WHERE m.entity_type = 'conversation'\n"
    "  AND m.entity_id = c.id AND m.pending_delete = 1)\n"
    "AND NOT EXISTS (SELECT 1 FROM entity_sync_meta m WHERE m.entity_type = 'project'\n"
    "  AND m.entity_id = c.project_id AND m.pending_delete = 1)\n"
    "AND (? IS NULL OR c.project_id = ?)\n");
// Looks at the prompt alone and expects dialogs under the alias d; the task and project conditions
// are in kVisibleTask. A prompt with no metadata row is visible, since NOT EXISTS then holds, and
// so is one whose row has pending_delete 0.
const QString kVisibleDialog = QStringLiteral(
    "NOT EXISTS (SELECT 1 FROM entity_sync_meta m WHERE m.entity_type = 'dialog'\n"
    "  AND m.entity_id = d.id AND m.pending_delete = 1)\n");
// A prompt's tag names joined by one space, in tag id order.
const QString kTagText = QStringLiteral(
    "COALESCE((SELECT GROUP_CONCAT(name, ' ') FROM (SELECT t.name FROM dialog_tags dt\n"
    "  JOIN tags t ON t.id = dt.tag_id WHERE dt.dialog_id = d.id ORDER BY dt.tag_id)), '') AS tags\n");

// kVisibleTask has two placeholders for the project, one for the IS NULL test and one for the
// comparison, so the value is given twice. Without a project both are null, the first test holds
// and tasks of all projects pass. A statement with more placeholders has to put this pair at the
// place where kVisibleTask stands in its text.
SqlArgs projectArgs(const std::optional<QString>& projectId)
{
    const SqlValue value = projectId ? SqlValue(*projectId) : SqlValue();
    return {value, value};
}

// Keeps two forms of the title because matching and display differ: a null or empty title is
// searched as an empty string but shown as "Untitled task". A search for "untitled" must therefore
// not hit a task just because it has no title.
struct TaskRow {
    QString id;
    QString rawTitle;
    QString displayTitle;
    QString status;
    QString projectName;
    QString notes;
    qint64 updatedAt = 0;
};

// Splits the visible tasks in two by the flag: those with at least one visible prompt, and those
// with none. A task whose prompts are all waiting for a delete falls into the second group, just
// like one that had no prompts. No task is in both groups, so the callers can search them
// separately without listing a task twice.
std::vector<TaskRow> visibleTasks(SqlConnection& c, const std::optional<QString>& projectId, bool withVisibleDialogs)
{
    // The only placeholders are the two inside kVisibleTask, so projectArgs alone fills the
    // statement. Ordering by rowid hands the tasks to the ranking in a fixed order.
    const QString sql = QStringLiteral(
                            "SELECT c.id, COALESCE(c.title, '') AS raw, COALESCE(NULLIF(c.title, ''), 'Untitled task') "
                            "AS display,\n"
                            "COALESCE(c.status, 'OPEN') AS status, p.name AS project_name, COALESCE(c.task_notes, '') "
                            "AS notes, c.updated_at\n"
                            "FROM conversations c JOIN projects p ON p.id = c.project_id\n"
                            "WHERE ")
                        + kVisibleTask + (withVisibleDialogs ? QStringLiteral("AND EXISTS") : QStringLiteral("AND NOT EXISTS"))
                        + QStringLiteral(" (SELECT 1 FROM dialogs d WHERE d.conversation_id = c.id AND ") + kVisibleDialog
                        + QStringLiteral(")\nORDER BY c.rowid");
    std::vector<TaskRow> tasks;
    for (const SqlRow& row : c.select(sql, projectArgs(projectId))) {
        tasks.push_back({row.text(QStringLiteral("id")), row.text(QStringLiteral("raw")),
                         row.text(QStringLiteral("display")), row.text(QStringLiteral("status")),
                         row.text(QStringLiteral("project_name")), row.text(QStringLiteral("notes")),
                         row.integer(QStringLiteral("updated_at"))});
    }
    return tasks;
}

// The empty dialog id is what tells a task hit from a prompt hit, and noteKinds counts by it. The
// other three values, field index, match position and time of update, are what rankedResults gets
// to order the hits by.
RankedMatch rankedTaskHit(const TaskRow& task, const FieldSearchMatch& match)
{
    return {DialogSearchResult{std::nullopt, task.id, task.displayTitle, task.status, task.projectName, match.preview},
            match.fieldIndex, match.matchStart, task.updatedAt};
}

// Tries the pattern on the fields of each visible prompt, then on each task that has no visible
// prompt. Tasks with visible prompts get no hit of their own, because their title and project name
// are already among the fields of their prompts. Ranked prompt hits come first and ranked task
// hits follow.
std::vector<DialogSearchResult> referenceRegex(SqlConnection& c, const UserRegex& pattern,
                                               const std::optional<QString>& projectId)
{
    const QString sql = QStringLiteral(
                            "SELECT d.id, d.conversation_id, COALESCE(d.draft_text, '') AS body, d.updated_at,\n"
                            "COALESCE(c.title, '') AS raw, COALESCE(NULLIF(c.title, ''), 'Untitled task') AS display,\n"
                            "COALESCE(c.status, 'OPEN') AS status, p.name AS project_name,\n")
                        + kTagText
                        + QStringLiteral("FROM dialogs d JOIN conversations c ON c.id = d.conversation_id\n"
                                         "JOIN projects p ON p.id = c.project_id\n"
                                         "WHERE ")
                        + kVisibleTask + QStringLiteral("AND ") + kVisibleDialog;
    std::vector<RankedMatch> matches;
    for (const SqlRow& row : c.select(sql, projectArgs(projectId))) {
        // The order of the fields matters: the position of the matching one becomes fieldIndex,
        // which goes into the ranking. Here the body is 0, the title 1, the tags 2 and the project
        // name 3. The body has an empty label, the others a label of their own.
        const auto match = findRegexFieldMatch(pattern, {{QString(), row.text(QStringLiteral("body"))},
                                                         {kTaskLabel, row.text(QStringLiteral("raw"))},
                                                         {kTagsLabel, row.text(QStringLiteral("tags"))},
                                                         {kProjectLabel, row.text(QStringLiteral("project_name"))}});
        if (match) {
            matches.push_back({DialogSearchResult{row.text(QStringLiteral("id")),
                                                  row.text(QStringLiteral("conversation_id")),
                                                  row.text(QStringLiteral("display")), row.text(QStringLiteral("status")),
                                                  row.text(QStringLiteral("project_name")), match->preview},
                               match->fieldIndex, match->matchStart, row.integer(QStringLiteral("updated_at"))});
        }
    }
    std::vector<DialogSearchResult> results = rankedResults(std::move(matches));
    // Ranked apart from the prompts, because the indexes count other fields here: 1 means the
    // notes for a task but the title for a prompt. Ranking both in one list would compare the two.
    std::vector<RankedMatch> taskHits;
    for (const TaskRow& task : visibleTasks(c, projectId, false)) {
        const auto match = findRegexFieldMatch(
            pattern, {{kTaskLabel, task.rawTitle}, {kTaskNotesLabel, task.notes}, {kProjectLabel, task.projectName}});
        if (match) {
            taskHits.push_back(rankedTaskHit(task, *match));
        }
    }
    for (DialogSearchResult& hit : rankedResults(std::move(taskHits))) {
        results.push_back(std::move(hit));
    }
    return results;
}

// Builds the list from three groups in a fixed order: prompts found by the full-text index, tasks
// with visible prompts of which none was hit but whose title matches, and tasks without visible
// prompts that match by title, notes or project name. Queries that can't be split into tokens go
// to referenceRegex instead, and empty or quoted ones give an empty list.
std::vector<DialogSearchResult> referenceWords(SqlConnection& c, const QString& query, bool caseSensitive,
                                               const std::optional<QString>& projectId, bool wholeWord)
{
    const QString normalized = TextNormalizer::normalizeComparableText(query);
    if (normalized.isEmpty() || WorkspaceSearchMatcher::hasQuotedTokenQuery(normalized)) {
        return {};
    }
    // Escaping makes each character of the query stand for itself, so a dot matches only a dot.
    // wholeWord is not passed on and makes no difference to such a query.
    if (!WorkspaceSearchMatcher::usesTokenMatching(normalized)) {
        return referenceRegex(c, UserRegex::compile(UserRegex::escape(normalized), caseSensitive), projectId);
    }
    const QList<WorkspaceSearchChunk> chunks = WorkspaceSearchMatcher::searchChunks(normalized);
    QStringList terms;
    // Each token is put in double quotes so that FTS5 reads it as text and not as query syntax; a
    // star after the quote asks for a prefix. The terms are later joined by spaces, which FTS5
    // takes as AND. The tokens memo and plan become "memo"* "plan"*, or "memo" "plan" for whole
    // words.
    for (const WorkspaceSearchTokenSpan& token : WorkspaceSearchMatcher::tokenize(normalized)) {
        terms << QLatin1Char('"') + token.text + (wholeWord ? QStringLiteral("\"") : QStringLiteral("\"*"));
    }
    // Columns of the index count from 0 in snippet, so 2 is the third one, and an excerpt holds at
    // most 18 tokens. bm25 gives better matches smaller values, which is why the plain ascending
    // order puts the best first. These hits keep that order and don't go through rankedResults.
    const QString sql = QStringLiteral(
                            "SELECT f.dialog_id, f.conversation_id, COALESCE(c.title, '') AS raw,\n"
                            "COALESCE(NULLIF(c.title, ''), 'Untitled task') AS display, COALESCE(c.status, 'OPEN') AS "
                            "status,\n"
                            "p.name AS project_name, COALESCE(d.draft_text, '') AS body,\n"
                            "snippet(dialog_fts, 2, '<mark>', '</mark>', ' \u2026 ', 18) AS preview,\n")
                        + kTagText
                        + QStringLiteral("FROM dialog_fts f JOIN dialogs d ON d.id = f.dialog_id\n"
                                         "JOIN conversations c ON c.id = f.conversation_id\n"
                                         "JOIN projects p ON p.id = c.project_id\n"
                                         "WHERE dialog_fts MATCH ? AND ")
                        + kVisibleTask + QStringLiteral("AND ") + kVisibleDialog
                        + QStringLiteral("ORDER BY bm25(dialog_fts, 4.0, 1.5, 1.0, 0.6)");
    // The MATCH text comes first because its placeholder precedes those of kVisibleTask in the
    // statement; the project pair follows.
    SqlArgs args{terms.join(QLatin1Char(' '))};
    for (const SqlValue& value : projectArgs(projectId)) {
        args.push_back(value);
    }
    std::vector<DialogSearchResult> results;
    QSet<QString> hitTasks;
    for (const SqlRow& row : c.select(sql, args)) {
        QString preview = row.text(QStringLiteral("preview"));
        // The MATCH statement is the same in both case modes, so exact case is checked here
        // against the stored texts. A row that fails is dropped, and one that passes gets the
        // preview of the field that matched instead of the snippet. The order by bm25 stays as it
        // was.
        if (caseSensitive) {
            const std::vector<SearchableField> fields = {
                {WorkspaceSearchableField::of(row.text(QStringLiteral("body"))), QString()},
                {WorkspaceSearchableField::of(row.text(QStringLiteral("raw"))), kTaskLabel},
                {WorkspaceSearchableField::of(row.text(QStringLiteral("tags"))), kTagsLabel},
                {WorkspaceSearchableField::of(row.text(QStringLiteral("project_name"))), kProjectLabel}};
            const auto match = findChunkFieldMatch(fields, chunks, true, wholeWord);
            if (!match) {
                continue;
            }
            preview = match->preview;
        }
        // Filled only after the case check. A task whose prompts were all dropped there is thus
        // not in the set and can still be found by its title below.
        hitTasks.insert(row.text(QStringLiteral("conversation_id")));
        results.push_back({row.text(QStringLiteral("dialog_id")), row.text(QStringLiteral("conversation_id")),
                           row.text(QStringLiteral("display")), row.text(QStringLiteral("status")),
                           row.text(QStringLiteral("project_name")), preview});
    }
    // Only the title is searched here. A task that already has a prompt in the list is skipped, so
    // that it doesn't appear a second time as a bare task.
    std::vector<RankedMatch> titleHits;
    for (const TaskRow& task : visibleTasks(c, projectId, true)) {
        if (hitTasks.contains(task.id)) {
            continue;
        }
        const std::vector<SearchableField> fields = {{WorkspaceSearchableField::of(task.rawTitle), kTaskLabel}};
        if (const auto match = findChunkFieldMatch(fields, chunks, caseSensitive, wholeWord)) {
            titleHits.push_back(rankedTaskHit(task, *match));
        }
    }
    // No look into hitTasks is needed: a prompt hit requires a visible prompt, and these tasks
    // have none. This is also the only group in which the notes are searched.
    std::vector<RankedMatch> taskOnlyHits;
    for (const TaskRow& task : visibleTasks(c, projectId, false)) {
        const std::vector<SearchableField> fields = {{WorkspaceSearchableField::of(task.rawTitle), kTaskLabel},
                                                     {WorkspaceSearchableField::of(task.notes), kTaskNotesLabel},
                                                     {WorkspaceSearchableField::of(task.projectName), kProjectLabel}};
        if (const auto match = findChunkFieldMatch(fields, chunks, caseSensitive, wholeWord)) {
            taskOnlyHits.push_back(rankedTaskHit(task, *match));
        }
    }
    // Each group is ranked by itself and then appended, so a title hit stays ahead of every hit
    // from the second group, however early in its field the latter matched.
    for (auto* hits : {&titleHits, &taskOnlyHits}) {
        for (DialogSearchResult& hit : rankedResults(std::move(*hits))) {
            results.push_back(std::move(hit));
        }
    }
    return results;
}

// Returns the visible prompts that carry all of the given tags, newest update first. It counts how
// many of the wanted tags a prompt has and compares that with the number of ids asked for, so an
// id that no prompt carries empties the list.
std::vector<DialogSearchResult> referenceTags(SqlConnection& c, const QStringList& tagIds,
                                              const std::optional<QString>& projectId)
{
    // The ids must be distinct, since their number is compared with a count of matching tag rows.
    // Given " tag-a " and "tag-a", two ids would be asked for while one row matches, and no prompt
    // would be found; trimmed and reduced to one, the count is 1 on both sides.
    QStringList ids;
    for (const QString& id : tagIds) {
        if (!id.trimmed().isEmpty() && !ids.contains(id.trimmed())) {
            ids << id.trimmed();
        }
    }
    // Without this return the count asked for would be 0, which each visible prompt without a
    // matching tag fulfils, so a search for nothing would list the library.
    if (ids.isEmpty()) {
        return {};
    }
    const QString sql = QStringLiteral(
                            "SELECT d.id, d.conversation_id, COALESCE(NULLIF(c.title, ''), 'Untitled task') AS display,\n"
                            "COALESCE(c.status, 'OPEN') AS status, p.name AS project_name,\n"
                            "COALESCE(trim(d.draft_text), '') AS preview\n"
                            "FROM dialogs d JOIN conversations c ON c.id = d.conversation_id\n"
                            "JOIN projects p ON p.id = c.project_id\n"
                            "WHERE ")
                        + kVisibleTask + QStringLiteral("AND ") + kVisibleDialog
                        + QStringLiteral("AND (SELECT COUNT(*) FROM dialog_tags dt WHERE dt.dialog_id = d.id\n"
                                         "  AND dt.tag_id IN (SELECT value FROM json_each(?))) = ?\n"
                                         "ORDER BY d.updated_at DESC");
    SqlArgs args = projectArgs(projectId);
    // json_each turns this array into rows, which lets one placeholder carry any number of ids.
    // They are put between the quotes as they are, so they must hold no quote or backslash; the
    // ids built from the vocabulary have neither. After the project pair come the array and then
    // the number, in the order of the placeholders.
    args.emplace_back(QStringLiteral("[\"") + ids.join(QStringLiteral("\",\"")) + QStringLiteral("\"]"));
    args.emplace_back(static_cast<qint64>(ids.size()));
    std::vector<DialogSearchResult> results;
    for (const SqlRow& row : c.select(sql, args)) {
        results.push_back({row.text(QStringLiteral("id")), row.text(QStringLiteral("conversation_id")),
                           row.text(QStringLiteral("display")), row.text(QStringLiteral("status")),
                           row.text(QStringLiteral("project_name")), row.text(QStringLiteral("preview"))});
    }
    return results;
}

// One line per hit, so that a difference shows as a readable diff.
std::string lines(const std::vector<DialogSearchResult>& results)
{
    QStringList out;
    for (const DialogSearchResult& hit : results) {
        out << hit.stableKey() + QStringLiteral(" | ") + hit.conversationId + QStringLiteral(" | ") + hit.title
                   + QStringLiteral(" | ") + hit.status + QStringLiteral(" | ") + hit.projectName + QStringLiteral(" | ")
                   + hit.preview;
    }
    return out.join(QLatin1Char('\n')).toStdString();
}

// ----- the generated library ------------------------------------------------------------

const QString kLongS = QString(QChar(0x017F));
// Its lower case is the plain letter k, just as the long s has the plain S as its upper case.
// Ignoring case, a non-ASCII character can thus equal an ASCII one, which a search that first
// looks for ASCII text has to allow for.
const QString kKelvin = QString(QChar(0x212A));

// Holds the same word in several cases, accented letters, words joined by a dot or an underscore,
// and entries made of signs only. The seeded generator picks by position, so adding, removing or
// moving an entry changes the whole generated library.
QStringList vocabulary()
{
    return {QStringLiteral("parser"),  QStringLiteral("Parser"),   QStringLiteral("lexer"),     QStringLiteral("token"),
            QStringLiteral("stream"),  kLongS + QStringLiteral("tream"), QStringLiteral("kit"),
            kKelvin + QStringLiteral("it"), kKelvin + QStringLiteral("elvin"), QStringLiteral("kelvin"),
            QStringLiteral("KIT"),     QString::fromUtf8("caf\u00e9"), QString::fromUtf8("CAF\u00c9"),
            QString::fromUtf8("na\u00efve"), QString::fromUtf8("Stra\u00dfe"), QStringLiteral("foo.bar"),
            QStringLiteral("--"),      QStringLiteral("x_y"),      QStringLiteral("42"),        QStringLiteral("data"),
            QStringLiteral("test"),    QStringLiteral("fix"),      QStringLiteral("error"),     QStringLiteral("build"),
            QStringLiteral("the"),     QStringLiteral("and"),      QStringLiteral("Run"),       QStringLiteral("RUN"),
            QStringLiteral("plan"),    QStringLiteral("memo"),     QStringLiteral("gamma"),     QStringLiteral("->")};
}

// What the random picks choose from. The lists are kept by hand next to the database: a step that
// adds or deletes a task has to update them as well.
struct Ids {
    QStringList projects;
    QStringList tasks;
    QStringList dialogs;
    QStringList tags;
};

// Fills a library from a seeded random generator before each test and compares the two sides on
// it. words, chance and any draw from the same generator, so the order of the calls decides the
// content: one draw more shifts everything after it. compareAll does the comparing, and the
// counters let a test make sure that hits were compared and not just empty lists.
class SearchDifferentialTest : public corvane::testing::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        search = std::make_unique<SearchRepository>(*db);
        generate();
    }

    // Joins random words of the vocabulary. Of ten gap values, 0 gives a CRLF, 1 a full stop with
    // a space and the other eight a space, so about one gap in ten breaks the line. A single word
    // needs no gap and takes one draw.
    QString words(int count)
    {
        const QStringList vocab = vocabulary();
        // The upper bound is inclusive, hence the size minus one.
        std::uniform_int_distribution<qsizetype> pick(0, vocab.size() - 1);
        std::uniform_int_distribution<int> gap(0, 9);
        QString text;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                const int g = gap(random);
                text += g == 0 ? QStringLiteral("\r\n") : g == 1 ? QStringLiteral(". ") : QStringLiteral(" ");
            }
            text += vocab[pick(random)];
        }
        return text;
    }

    // Draws from 0 to 99, so chance(12) holds for the twelve values 0 to 11; 0 would never hold
    // and 100 always.
    bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; }

    template<typename T>
    const T& any(const QList<T>& list)
    {
        // The list must not be empty, or the range would end below its start. The result refers
        // into the list, so a caller that changes the list afterwards has to take a copy first.
        return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random)];
    }

    // Works in two stages: it builds projects, tag names, tasks and prompts and indexes them, then
    // alters rows behind the index. The second stage has to stay after indexDialogs, because it is
    // there to make the stored rows differ from what they were when indexed.
    void generate()
    {
        const QStringList projectNames = {QStringLiteral("Gamma works"), QStringLiteral("Lab ") + kKelvin
                                          + QStringLiteral("elvin"), kLongS + QStringLiteral("tream team"),
                                          QStringLiteral("Parser land"), QStringLiteral("Omega")};
        for (qsizetype p = 0; p < projectNames.size(); ++p) {
            ids.projects << QStringLiteral("p%1").arg(p);
            addProject(ids.projects.last(), projectNames[p]);
        }
        // Added to the list only, since the library comes with this project.
        ids.projects << QStringLiteral("project_no_project");
        QSet<QString> tagNames;  // unique without case, as the library keeps them
        // Runs until there are eight different names, skipping repeats. Every third try gives a
        // kit name with the number of the try, kit0, kit3 and so on, which can't repeat one
        // another. kit3 is certain to be there, as at most three names exist by then, and one of
        // the patterns looks for it.
        for (int k = 0; ids.tags.size() < 8; ++k) {
            const QString name = k % 3 == 0 ? QStringLiteral("kit%1").arg(k) : words(1);
            if (!tagNames.contains(TextNormalizer::normalizeTagName(name))) {
                tagNames.insert(TextNormalizer::normalizeTagName(name));
                // Only the names are settled here; the tags reach the library through tagDialog
                // below. The rest of the code relies on an id being "tag-" plus the name and cuts
                // the four characters off with mid(4) to get the name back.
                ids.tags << QStringLiteral("tag-") + name;
            }
        }
        qint64 time = 1000;
        for (int t = 0; t < 70; ++t) {
            const QString id = QStringLiteral("t%1").arg(t);
            ids.tasks << id;
            // One title in ten is null, and 5 percent of the others are empty, about 4.5 percent
            // of all; both show as "Untitled task". The rest have one to four words: 1 + t % 4
            // gives one for t0 and four for t3.
            const std::optional<QString> title = chance(10) ? std::nullopt
                                                 : chance(5)  ? std::optional<QString>(QString())
                                                              : std::optional<QString>(words(1 + t % 4));
            const std::optional<QString> notes = chance(40) ? std::optional<QString>(words(3)) : std::nullopt;
            // The time grows by 7 with each task, 1007 for t0 and 1014 for t1, so no two tasks
            // share it and the ranking has no ties in time among them.
            addTask(id, any(ids.projects), title, time += 7, notes);
        }
        for (int d = 0; d < 220; ++d) {
            const QString id = QStringLiteral("d%1").arg(d);
            ids.dialogs << id;
            // The last ten tasks stay without prompts.
            const QString task = ids.tasks[std::uniform_int_distribution<int>(0, 59)(random)];
            // About 4 percent of the prompts have an empty body; the others have 3 to 27 words, as
            // d % 25 runs from 0 to 24. The times go on from those of the tasks in steps of 3.
            addDialog(id, task, chance(4) ? QString() : words(3 + d % 25), d, 1, time += 3);
            for (const QString& tag : ids.tags) {
                if (chance(12)) {
                    tagDialog(id, tag.mid(4));
                }
            }
        }
        // Comes after the tags have been attached, so that they are in place when the index rows
        // are written.
        indexDialogs(ids.dialogs);
        // Changes made after the index rows were written, as sync and the
        // editor leave them: hidden, archived, moved and renamed items.
        for (int i = 0; i < 40; ++i) {
            // Gives prompts a metadata row without a pending delete: having a row must not hide a
            // prompt, only the flag may.
            setKnownVersion(SyncEntityType::dialog, any(ids.dialogs), i + 1);
        }
        for (int i = 0; i < 20; ++i) {
            // The same prompt can be drawn twice, so up to twenty are hidden. The write is an
            // upsert, which also sets the flag on a row from the loop above.
            setPendingDelete(SyncEntityType::dialog, any(ids.dialogs), true);
        }
        for (int i = 0; i < 6; ++i) {
            setPendingDelete(SyncEntityType::conversation, any(ids.tasks), true);
        }
        // Hides a whole project by a mark on the project alone. Filtering by p4 must then find
        // nothing, although its tasks carry no mark because of it.
        setPendingDelete(SyncEntityType::project, QStringLiteral("p4"), true);
        // Leaves d1 with a metadata row whose flag is off, whatever the random picks did to it
        // before.
        setPendingDelete(SyncEntityType::dialog, QStringLiteral("d1"), false);
        for (int i = 0; i < 6; ++i) {
            exec(QStringLiteral("UPDATE conversations SET archived_at = 5 WHERE id = ?"), {any(ids.tasks)},
                 {QStringLiteral("conversations")});
        }
        for (int i = 0; i < 6; ++i) {
            // The moved task keeps its prompts, so their project name now differs from the one at
            // the time they were indexed. The task may also be moved into the hidden p4, or out of
            // it.
            exec(QStringLiteral("UPDATE conversations SET project_id = ? WHERE id = ?"),
                 {any(ids.projects), any(ids.tasks)}, {QStringLiteral("conversations")});
        }
        for (int i = 0; i < 5; ++i) {
            exec(QStringLiteral("UPDATE conversations SET title = ? WHERE id = ?"), {words(2), any(ids.tasks)},
                 {QStringLiteral("conversations")});
        }
    }

    // Runs the function on the writer connection and blocks until its result is there. Callers
    // capture by value, so the job doesn't depend on variables of the loop it was started from.
    std::vector<DialogSearchResult> onWriter(std::function<std::vector<DialogSearchResult>(SqlConnection&)> fn)
    {
        return await(db->execute(std::move(fn)));
    }

    // Every query in every combination of modes and project filters; with
    // `few`, a handful of them, for checks after each of many commits.
    void compareAll(bool few = false)
    {
        // Some entries are there to find little or nothing: "zzz" is in no generated text,
        // "untitled" is only the shown title of nameless tasks, and "omega" is only in the name of
        // p4, which starts out hidden. Others differ only in case or in the look-alike letters,
        // and a few consist of signs alone.
        const QStringList allWordQueries = {
            QStringLiteral("parser"), QStringLiteral("pars"), QStringLiteral("PARSER"), QStringLiteral("lexer token"),
            QStringLiteral("kelvin"), QStringLiteral("kit"), kKelvin + QStringLiteral("it"), QStringLiteral("stream"),
            kLongS + QStringLiteral("tream"), QStringLiteral("str"), QString::fromUtf8("caf\u00e9"),
            QStringLiteral("CAFE"), QStringLiteral("foo.bar"), QStringLiteral("--"), QStringLiteral("->"),
            QStringLiteral("x_y"), QStringLiteral("42"), QStringLiteral("gamma"), QStringLiteral("memo plan"),
            QStringLiteral("Run"), QStringLiteral("untitled"), QStringLiteral("omega"), QStringLiteral("zzz"),
            QStringLiteral("\"parser\""), QStringLiteral("fix error build"), QStringLiteral("team")};
        // "fresh" is not in the vocabulary. It comes with the tasks added between the commits, so
        // it shows whether new rows are noticed.
        const QStringList wordQueries =
            few ? QStringList{QStringLiteral("parser"), kKelvin + QStringLiteral("it"), QStringLiteral("memo plan"),
                              QStringLiteral("gamma"), QStringLiteral("team"), QStringLiteral("fresh")}
                : allWordQueries;
        const QList<std::optional<QString>> projects =
            few ? QList<std::optional<QString>>{std::nullopt, QStringLiteral("p2")}
                : QList<std::optional<QString>>{std::nullopt, QStringLiteral("p0"), QStringLiteral("p2"),
                                                QStringLiteral("p4"), QStringLiteral("project_no_project")};
        // The full run makes 26 queries by 2 case modes by 2 word modes by 5 project filters, 520
        // comparisons; the short one makes 6 by 2 by 2 by 2, that is 48.
        for (const QString& query : wordQueries) {
            for (const bool caseSensitive : {false, true}) {
                for (const bool wholeWord : {false, true}) {
                    for (const auto& project : projects) {
                        SCOPED_TRACE(QStringLiteral("words '%1' case %2 whole %3 project %4")
                                         .arg(query)
                                         .arg(int(caseSensitive))
                                         .arg(int(wholeWord))
                                         .arg(project.value_or(QStringLiteral("-")))
                                         .toStdString());
                        // Nothing is written between this call and the tuned search, so both read
                        // the same committed state though they use different connections.
                        const auto expected = onWriter([=](SqlConnection& c) {
                            return referenceWords(c, query, caseSensitive, project, wholeWord);
                        });
                        const auto actual = await(search->searchDialogs(query, {.caseSensitive = caseSensitive, .wholeWord = wholeWord}, project));
                        EXPECT_EQ(lines(actual), lines(expected));
                        // Counts the expected hits, so that a test can tell a real agreement from
                        // two empty lists.
                        found += static_cast<int>(expected.size());
                        noteKinds(expected);
                    }
                }
            }
        }
        const QStringList allPatterns = {
            QStringLiteral("pars\\w+"), QStringLiteral("\\bkit\\b"), QStringLiteral("k"), kLongS,
            QStringLiteral("\\r\\n"), QStringLiteral("^the"), QStringLiteral("error$"),
            QStringLiteral("(?:fix|build)\\s+\\w+"), QString::fromUtf8("caf[e\u00e9]"), QStringLiteral("Gamma"),
            QStringLiteral("kit\\d"), QStringLiteral("^"), QStringLiteral("\\d+"), QStringLiteral("[A-Z]{3}"),
            QStringLiteral("memo"), QStringLiteral("stra(ss|\u00df)e"), QStringLiteral("zzz"),
            // Looked for as ASCII runs before the engine runs: runs that match
            // only ignoring case, also in the Kelvin sign and the long s, runs
            // from alternatives, and runs with a space across tag names.
            QStringLiteral("KIT"), QStringLiteral("STREAM"), QStringLiteral("kit|tream"),
            QStringLiteral("(?:lexer|token)\\s+\\w+"), QStringLiteral("lab kelvin"), QStringLiteral("\\d kit"),
            QStringLiteral("kit3"), QStringLiteral("works")};
        // Chosen to match what the commits bring in: "team" ends the new project names, "fresh"
        // starts the titles of added tasks, and the last pattern looks for words ending in x, as
        // renamed tags get one.
        const QStringList patterns =
            few ? QStringList{QStringLiteral("pars\\w+"), QStringLiteral("team|gamma|fresh"), QStringLiteral("\\w+x\\b")}
                : allPatterns;
        for (const QString& pattern : patterns) {
            for (const bool caseSensitive : {false, true}) {
                for (const auto& project : projects) {
                    SCOPED_TRACE(QStringLiteral("regex /%1/ case %2 project %3")
                                     .arg(pattern)
                                     .arg(int(caseSensitive))
                                     .arg(project.value_or(QStringLiteral("-")))
                                     .toStdString());
                    // Compiled once for both sides, so a difference can't come from the pattern
                    // itself.
                    const UserRegex regex = UserRegex::compile(pattern, caseSensitive);
                    const auto expected = onWriter([=](SqlConnection& c) { return referenceRegex(c, regex, project); });
                    const auto actual = await(search->searchDialogsByRegex(regex, project));
                    EXPECT_EQ(lines(actual), lines(expected));
                    found += static_cast<int>(expected.size());
                    noteKinds(expected);
                }
            }
        }
        // Besides one, two and three tags there are the same id twice, once with spaces around it,
        // which must act as one tag; an id that doesn't exist, which must empty the list; and no
        // tags at all, which must give nothing.
        const QList<QStringList> allTagSets = {{ids.tags[0]},
                                            {ids.tags[1], ids.tags[2]},
                                            {ids.tags[0], ids.tags[3], ids.tags[6]},
                                            {QStringLiteral(" ") + ids.tags[4] + QStringLiteral(" "), ids.tags[4]},
                                            {ids.tags[5], QStringLiteral("tag-missing")},
                                            {}};
        const QList<QStringList> tagSets = few ? QList<QStringList>{{ids.tags[0]}} : allTagSets;
        for (const QStringList& tags : tagSets) {
            for (const auto& project : projects) {
                SCOPED_TRACE(QStringLiteral("tags %1 project %2")
                                 .arg(tags.join(QLatin1Char(',')), project.value_or(QStringLiteral("-")))
                                 .toStdString());
                const auto expected = onWriter([=](SqlConnection& c) { return referenceTags(c, tags, project); });
                const auto actual = await(search->searchDialogsByTagIds(tags, project));
                EXPECT_EQ(lines(actual), lines(expected));
                found += static_cast<int>(expected.size());
            }
        }
    }

    // Sorts expected hits by kind. The label at the start of the preview shows which field
    // matched; notes and project name are searched only for tasks without visible prompts. A title
    // hit counts as taskTitleHits for either sort of task, since the preview doesn't tell them
    // apart.
    void noteKinds(const std::vector<DialogSearchResult>& results)
    {
        for (const DialogSearchResult& hit : results) {
            if (hit.dialogId) {
                ++dialogHits;
            } else if (hit.preview.startsWith(kTaskNotesLabel) || hit.preview.startsWith(kProjectLabel)) {
                ++taskOnlyHits;
            } else {
                ++taskTitleHits;
            }
        }
    }

    // The fixed seed makes the runs repeat: each test gets a fixture of its own and so starts from
    // the same library.
    std::mt19937 random{20261214};
    // Hides the id generator of the same name in the base fixture; the inherited context() still
    // uses that one.
    Ids ids;
    std::unique_ptr<SearchRepository> search;
    int found = 0;
    int dialogHits = 0;
    int taskTitleHits = 0;
    int taskOnlyHits = 0;
};

}  // namespace

// Compares everything on the fresh library, changes names, marks, archive times and prompts, and
// compares again. The first pass gives the tuned paths the chance to keep something, which the
// second would expose if it were out of date.
TEST_F(SearchDifferentialTest, TunedPathsReturnWhatThePlainStatementsReturn)
{
    compareAll();
    // The table reaches every kind of hit.
    EXPECT_GT(dialogHits, 0);
    EXPECT_GT(taskTitleHits, 0);
    EXPECT_GT(taskOnlyHits, 0);

    // Whatever the tuned paths keep between searches follows the writes.
    exec(QStringLiteral("UPDATE conversations SET title = 'fresh parser memo', task_notes = 'kit' WHERE id = 't61'"),
         {}, {QStringLiteral("conversations")});
    // p0 was "Gamma works": the word gamma stays while works goes, so one query must go on finding
    // the project name and one pattern must stop.
    exec(QStringLiteral("UPDATE projects SET name = 'Renamed gamma' WHERE id = 'p0'"), {},
         {QStringLiteral("projects")});
    setPendingDelete(SyncEntityType::conversation, QStringLiteral("t62"), true);
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d10"), true);
    setPendingDelete(SyncEntityType::project, QStringLiteral("p4"), false);
    // Has no condition, so all archived tasks come back at once.
    exec(QStringLiteral("UPDATE conversations SET archived_at = NULL"), {}, {QStringLiteral("conversations")});
    // t63 is one of the ten tasks generated without prompts. With this one it leaves the group
    // searched by notes and is found through its prompt instead.
    addDialog(QStringLiteral("d-new"), QStringLiteral("t63"), QStringLiteral("parser memo kit"), 1, 1, 99999);
    tagDialog(QStringLiteral("d-new"), ids.tags[0].mid(4));
    indexDialogs({QStringLiteral("d-new")});
    // Starts from zero so that the check at the end speaks for the second pass alone.
    found = 0;
    compareAll();
    EXPECT_GT(found, 0);
}

// Many small commits of every kind, each followed by searches: what the
// read-only connection keeps is brought up to date from the changed rows,
// and must still give what the plain statements give after each commit.
TEST_F(SearchDifferentialTest, KeptStateFollowsEveryKindOfCommit)
{
    // Searches once before the first commit. Otherwise the first round would build the kept state
    // anew instead of bringing an older one up to date.
    compareAll(true);
    // Sets the mark in about 60 percent of the calls and clears it in the others, so items both
    // vanish and return over the rounds.
    const auto setPending = [&](SyncEntityType type, const QString& id) { setPendingDelete(type, id, chance(60)); };
    int newTasks = 0;
    // 64 rounds take each of the 16 kinds of commit four times.
    for (int round = 0; round < 64; ++round) {
        // A copy and not a reference, because two of the cases change ids.tasks while the id is
        // still in use.
        const QString task = any(ids.tasks);
        QString what;
        switch (round % 16) {
        case 0:
            what = QStringLiteral("task renamed");
            exec(QStringLiteral("UPDATE conversations SET title = ? WHERE id = ?"), {words(2), task},
                 {QStringLiteral("conversations")});
            break;
        case 1:
            what = QStringLiteral("notes changed");
            exec(QStringLiteral("UPDATE conversations SET task_notes = ? WHERE id = ?"), {words(3), task},
                 {QStringLiteral("conversations")});
            break;
        case 2:
            what = QStringLiteral("archived or restored");
            // A null archive time restores the task; any other value archives it.
            exec(QStringLiteral("UPDATE conversations SET archived_at = ? WHERE id = ?"),
                 {chance(50) ? SqlValue(qint64(5)) : SqlValue(), task}, {QStringLiteral("conversations")});
            break;
        case 3:
            what = QStringLiteral("task pending delete");
            setPending(SyncEntityType::conversation, task);
            break;
        case 4:
            what = QStringLiteral("project pending delete");
            setPending(SyncEntityType::project, any(ids.projects));
            break;
        case 5:
            what = QStringLiteral("prompt pending delete");
            setPending(SyncEntityType::dialog, any(ids.dialogs));
            break;
        case 6:
            what = QStringLiteral("task moved");
            exec(QStringLiteral("UPDATE conversations SET project_id = ? WHERE id = ?"), {any(ids.projects), task},
                 {QStringLiteral("conversations")});
            break;
        case 7:
            what = QStringLiteral("project renamed");
            // The new name ends in "team", which is among the queries and patterns of the short
            // comparison, so a stale name shows up.
            exec(QStringLiteral("UPDATE projects SET name = ? WHERE id = ?"),
                 {words(1) + QStringLiteral(" team"), any(ids.projects)}, {QStringLiteral("projects")});
            break;
        case 8: {
            what = QStringLiteral("task added");
            const QString id = QStringLiteral("fresh-%1").arg(++newTasks);
            addTask(id, any(ids.projects), QStringLiteral("fresh ") + words(1), 50000 + round, words(2));
            // About three in ten new tasks stay without a prompt, so additions reach both groups
            // of tasks, those with visible prompts and those without.
            if (chance(70)) {
                addDialog(id + QStringLiteral("-d"), id, QStringLiteral("fresh parser ") + words(2), 0, 1, 60000);
                indexDialogs({id + QStringLiteral("-d")});
                ids.dialogs << id + QStringLiteral("-d");
            }
            ids.tasks << id;
            break;
        }
        case 9:
            what = QStringLiteral("task deleted");
            // The order matters: the index entries are removed while the prompts of the task still
            // exist, then the prompts go, and the task itself goes last. All of it happens in one
            // job, so no search sees a half-deleted task.
            run([task](SqlConnection& c) {
                SearchRepository::removeConversationDialogsFromIndex(c, task);
                c.execute(QStringLiteral("DELETE FROM dialogs WHERE conversation_id = ?"), {task},
                          {QStringLiteral("dialogs")}, true);
                c.execute(QStringLiteral("DELETE FROM conversations WHERE id = ?"), {task},
                          {QStringLiteral("conversations")}, true);
            });
            // Takes the task out of later picks. Its prompts stay in ids.dialogs, so a later round
            // may draw one that is gone, and an update of it then changes no row.
            ids.tasks.removeAll(task);
            break;
        case 10:
            // INSERT OR REPLACE swaps the row for a new one: the old row's
            // pending delete goes with it.
            what = QStringLiteral("sync row replaced");
            // Type and id are drawn separately, so the row may belong to no task or project at
            // all; such a row must leave the results as they were.
            setKnownVersion(chance(50) ? SyncEntityType::conversation : SyncEntityType::project,
                            chance(50) ? task : any(ids.projects), round);
            break;
        case 11: {
            const QString dialog = any(ids.dialogs);
            const QString tag = any(ids.tags);
            // The case comes up in rounds 11, 27, 43 and 59, whose remainders by 3 are 2, 0, 1 and
            // 2: a tag is renamed, a prompt tagged, tags taken off and a tag renamed again. All
            // three branches are thus reached.
            if (round % 3 == 0) {
                what = QStringLiteral("prompt tagged");
                exec(QStringLiteral("INSERT OR IGNORE INTO dialog_tags (dialog_id, tag_id, created_at) "
                                    "VALUES (?, ?, 1)"),
                     {dialog, tag}, {QStringLiteral("dialog_tags")});
            } else if (round % 3 == 1) {
                what = QStringLiteral("tags taken off a prompt");
                // Picks at most two prompts that have the drawn tag and removes all their tags,
                // not just that one.
                exec(QStringLiteral("DELETE FROM dialog_tags WHERE dialog_id IN "
                                    "(SELECT dialog_id FROM dialog_tags WHERE tag_id = ? LIMIT 2)"),
                     {tag}, {QStringLiteral("dialog_tags")});
            } else {
                what = QStringLiteral("tag renamed");
                exec(QStringLiteral("UPDATE tags SET name = ? WHERE id = ?"), {words(1) + QStringLiteral("x"), tag},
                     {QStringLiteral("tags")});
            }
            break;
        }
        case 12:
            what = QStringLiteral("a rolled back transaction");
            // The error is thrown after both updates, so the transaction ends without a commit and
            // neither may show in a search. Both new texts contain "gamma", one of the short
            // queries, so a change kept by mistake would come to light.
            EXPECT_ANY_THROW(run([task](SqlConnection& c) {
                c.execute(QStringLiteral("UPDATE conversations SET title = 'gamma gamma', archived_at = NULL "
                                         "WHERE id = ?"),
                          {task}, {QStringLiteral("conversations")});
                c.execute(QStringLiteral("UPDATE projects SET name = 'gamma' WHERE id = 'p1'"), {},
                          {QStringLiteral("projects")});
                throw std::runtime_error("refused");
            }));
            break;
        case 13:
            what = QStringLiteral("the draft of a prompt saved");
            exec(QStringLiteral("UPDATE dialogs SET draft_text = ? WHERE id = ?"),
                 {QStringLiteral("memo plan ") + words(2), any(ids.dialogs)}, {QStringLiteral("dialogs")});
            // The task is drawn independently of the prompt above. Its new time lies far beyond
            // the generated ones, 70013 in round 13, so it moves in rankings that come down to the
            // time.
            exec(QStringLiteral("UPDATE conversations SET last_activity_at = ?, updated_at = ? WHERE id = ?"),
                 {qint64(70000 + round), qint64(70000 + round), task}, {QStringLiteral("conversations")});
            break;
        case 14:
            what = QStringLiteral("several tasks in one commit");
            // Changes about a fifth of the tasks at once; rounds 14, 30, 46 and 62 take the
            // remainders 4, 0, 1 and 2. A null title stays null, because joining text to null
            // gives null in SQL.
            exec(QStringLiteral("UPDATE conversations SET title = title || ' team' WHERE rowid % 5 = ?"),
                 {qint64(round % 5)}, {QStringLiteral("conversations")});
            break;
        // Reached in rounds 15, 31, 47 and 63. As 63 is the last round, the full comparison after
        // the loop runs with no pending delete left.
        default:
            // Without WHERE, SQLite would empty the table in one step.
            what = QStringLiteral("every sync row deleted");
            exec(QStringLiteral("DELETE FROM entity_sync_meta"), {}, {QStringLiteral("entity_sync_meta")});
            break;
        }
        SCOPED_TRACE(QStringLiteral("round %1: %2").arg(round).arg(what).toStdString());
        compareAll(true);
    }
    // The short comparisons leave out most queries and filters, so the state after all the commits
    // gets the full set once.
    compareAll();

    // The index was refreshed all along, never rebuilt: a rebuilt one has no
    // slots of tasks that left.
    const size_t deadSlots = await(db->readOnly(
        [](SqlConnection& c) { return VisibleTaskIndex::of(c)->deadSlots; }, makeCancellationToken()));
    // Asked through readOnly because the index belongs to the connection the tuned searches use,
    // not to the writer. The tasks deleted in the loop are among those that leave such slots
    // behind.
    EXPECT_GT(deadSlots, 0u);
}
