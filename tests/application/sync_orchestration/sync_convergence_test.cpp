// Two installations on one account run a seeded random workload through
// their real workspaces (tasks, prompts, projects and snippets made, edited,
// moved and deleted, with offline stretches) while every sync route fails
// now and then: server errors, answers cut off after the server applied the
// request, retry times past and future, and tokens that expire mid-run. Then
// fault-free rounds until nothing moves. Afterwards both libraries and the
// peer hold the same content, nothing is left waiting, and where the devices
// never touched the same items there is no conflict copy and no alert.
//
// CORVANE_SYNC_SEEDS=N runs N seeds instead of a few; a failing seed is
// printed and CORVANE_SYNC_SEED=S runs just that one; CORVANE_SYNC_PRINT_COMMITS=1
// prints the peer's feed at the end; CORVANE_SYNC_LIBRARIES=3 adds a third
// installation (the long run), whose seeds differ from the two-library ones.
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/app_logger.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "support/fake_time.h"
#include "support/sync_device.h"
#include "support/test_helpers.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Plays a random workload on several installations against one peer, lets everything settle, and
// then compares databases and peer row by row. runSeed() is the spine: setUpDevices() signs the
// installations in, workStep() edits, injectFault() queues trouble on the peer, and syncOnce()
// runs a sync that may fail. Time moves only through the shared manual clock, and the choices come
// from one generator per seed. The final checks read through content(), localLiveIds() and
// peerLiveIds(), and they count only once the fault-free rounds have run.
const QString kPassword = QStringLiteral("analytical engine 1843");
const QString kPushPath = QStringLiteral("/api/v1/sync/push");
const QString kPullPath = QStringLiteral("/api/v1/sync/pull");
const QString kStatePath = QStringLiteral("/api/v1/sync/state");

// One installation with its workspace and what it made, so that a disjoint
// workload touches only its own items.
struct Installation {
    // Declared before the workspace, which is built on this device's storage: members are
    // destroyed in reverse order, so the workspace goes first.
    std::unique_ptr<SyncDevice> device;
    std::unique_ptr<WorkspaceScope> workspace;
    // Ids are added when an item is made and stay after it is deleted, so a picked id has to be
    // checked against the database before use.
    std::vector<QString> tasks;
    std::vector<QString> projects;
    std::vector<QString> snippets;

    // Usable only while the workspace exists, that is from the middle of setUpDevices() until the
    // workspace is reset.
    ConversationEditorService& editor() { return workspace->conversationEditorService(); }
};

// Two installations, or three when CORVANE_SYNC_LIBRARIES=3.
int libraryCount()
{
    // An unset variable or one that is not a number reads as 0, so anything but 3 means two
    // installations.
    return qEnvironmentVariableIntValue("CORVANE_SYNC_LIBRARIES") == 3 ? 3 : 2;
}

// The test parameter says whether the installations may touch each other's items. The conflict
// checks at the end of runSeed() apply only when they may not.
class SyncConvergence : public ::testing::TestWithParam<bool> {
protected:
    SyncConvergence()
        : timers(clock),
          peer(timers, clock),
          logger([] { return nullptr; }, clock, [](const QString&) {})
    {
        // The peer has to be running before setUpDevices() signs the first device in.
        peer.start();
        // As the service does: a deleted task or project takes what lies in it along.
        peer.sync().setCascadeDeletes(true);
    }
    ~SyncConvergence() override
    {
        // Lets go of every workspace while all the devices still exist. Destroying the vector
        // alone would take down one installation's device before the next one's workspace.
        for (Installation& installation : devices) {
            installation.workspace.reset();
        }
    }

    // Appends to `devices`, so the list must be empty on entry; the test clears it between seeds.
    // The sign-in and the first sync come before the workspace is built, so the editor starts on a
    // library that has already met the cloud.
    void setUpDevices(quint32 seed)
    {
        // Each seed is a fresh account with fresh installations.
        email = QStringLiteral("seed%1@example.com").arg(seed);
        // The temporary directory is shared by the whole test, so a folder per seed keeps one seed
        // from opening another's databases.
        const QString base = dir.filePath(QStringLiteral("seed-%1").arg(seed));
        const std::vector<const char*> names = libraryCount() == 3 ? std::vector{"laptop", "desktop", "tablet"}
                                                                   : std::vector{"laptop", "desktop"};
        for (const char* name : names) {
            Installation installation;
            installation.device = std::make_unique<SyncDevice>(base + QLatin1Char('/') + QLatin1String(name), peer,
                                                               clock, timers, logger);
            installation.device->signIn(email, kPassword);
            const SyncOrchestratorRequest request{.trigger = SyncOrchestratorTrigger::postAuth};
            // No fault is scripted at this point, so an exception here is not swallowed as it is
            // in syncOnce().
            await(installation.device->storage().syncOrchestrator().run(request));
            installation.workspace = std::make_unique<WorkspaceScope>(installation.device->storage());
            await(installation.editor().initialize());
            devices.push_back(std::move(installation));
        }
    }

    // A run that a fault ends early is what the user would see as a failed sync.
    void syncOnce(Installation& installation)
    {
        // Neither the exception nor the run's result is looked at, because a failed sync is
        // expected during the workload. Work that never gets through shows up later in
        // waitingRows() and in the comparisons.
        try {
            await(installation.device->storage().syncOrchestrator().run({}));
        } catch (const std::exception&) {
        }
    }

    qint64 waitingRows(Installation& installation)
    {
        return await(installation.device->storage().database().execute(
            &PendingMutationRepository::countPendingOutboxMutations));
    }

    std::vector<SqlRow> select(Installation& installation, const QString& sql)
    {
        // The statement is captured by value, so the function handed to the database owns its
        // text.
        return await(installation.device->storage().database().execute(
            [sql](SqlConnection& c) { return c.select(sql); }));
    }

    // The content a person sees, in a form two libraries can be compared by.
    std::vector<std::string> content(Installation& installation)
    {
        // Ids are part of each line, so equal text under different ids still counts as a
        // difference. ifnull makes a missing title, note or draft equal to an empty one. The fixed
        // order by kind and id lets the lists be compared line by line. The default project's row
        // is left out, but its id can still appear as a task's project.
        static const QString sql = QStringLiteral(
            "SELECT 'project' AS kind, id, name AS a, '' AS b, '' AS c FROM projects"
            " WHERE is_default_no_project = 0"
            " UNION ALL SELECT 'task', id, ifnull(title, ''), project_id,"
            " status || '/' || priority || '/' || ifnull(task_notes, '') FROM conversations"
            " UNION ALL SELECT 'prompt', id, ifnull(draft_text, ''), conversation_id, status FROM dialogs"
            " UNION ALL SELECT 'snippet', id, title, content, '' FROM snippets"
            " ORDER BY kind, id");
        std::vector<std::string> lines;
        for (const SqlRow& row : select(installation, sql)) {
            // Passing the five values in one arg() call replaces the markers together, so a text
            // that itself contains something like %2 is not filled in again. A task reads as its
            // kind and id, then [title] [project id] [status/priority/notes].
            lines.push_back(QStringLiteral("%1 %2 [%3] [%4] [%5]")
                                .arg(row.text(QStringLiteral("kind")), row.text(QStringLiteral("id")),
                                     row.text(QStringLiteral("a")), row.text(QStringLiteral("b")),
                                     row.text(QStringLiteral("c")))
                                .toStdString());
        }
        return lines;
    }

    // Entity ids on the peer that a library can show, by type: live, and
    // for a task or prompt, inside a live project or task (a prompt another
    // device added to a task deleted meanwhile stays on the peer, alone).
    std::map<QString, std::set<QString>> peerLiveIds()
    {
        std::map<QString, std::set<QString>> ids;
        const PeerSyncAccount* account = peer.sync().findAccount(peer.account(email)->accountId);
        // An account unknown to the sync side gives an empty map, and the comparison then reports
        // whatever a library holds as missing on the peer.
        if (account == nullptr) {
            return ids;
        }
        const auto live = [&](const QString& type, const OrderedJson& id) {
            // A null parent counts as live, because a task may belong to no project. Any other id
            // must be found on the peer and not be deleted.
            if (id.is_null()) {
                return true;
            }
            const auto it = account->entities.find({type, fromJsonString(id)});
            return it != account->entities.end() && !it->second.deletedAtMs.has_value();
        };
        // A key missing from the snapshot is read as null, so a task without "projectId" is
        // treated like one whose project is null.
        const auto field = [](const PeerSyncEntity& entity, const char* key) {
            const auto it = entity.snapshot.find(key);
            return it == entity.snapshot.end() ? OrderedJson(nullptr) : *it;
        };
        for (const auto& [key, entity] : account->entities) {
            if (entity.deletedAtMs.has_value()) {
                continue;
            }
            if (key.first == QLatin1String("conversation") && !live(QStringLiteral("project"), field(entity, "projectId"))) {
                continue;
            }
            if (key.first == QLatin1String("dialog")) {
                // A prompt has two levels above it: its task must be there and live, and so must
                // that task's project. A prompt in a live task of a deleted project is therefore
                // skipped.
                const OrderedJson task = field(entity, "conversationId");
                const auto it = account->entities.find({QStringLiteral("conversation"), fromJsonString(task)});
                if (it == account->entities.end() || it->second.deletedAtMs.has_value()
                    || !live(QStringLiteral("project"), field(it->second, "projectId"))) {
                    continue;
                }
            }
            ids[key.first].insert(key.second);
        }
        return ids;
    }
    std::map<QString, std::set<QString>> localLiveIds(Installation& installation)
    {
        std::map<QString, std::set<QString>> ids;
        const std::pair<const char*, const char*> tables[] = {
            {"project", "SELECT id FROM projects WHERE is_default_no_project = 0"},
            {"conversation", "SELECT id FROM conversations"},
            {"dialog", "SELECT id FROM dialogs"},
            {"snippet", "SELECT id FROM snippets"},
        };
        for (const auto& [type, sql] : tables) {
            // Indexing creates an entry even for an empty table. The caller walks these entries,
            // so an item present only on the peer is reported even when the library has none of
            // that type.
            std::set<QString>& set = ids[QLatin1String(type)];
            for (const SqlRow& row : select(installation, QLatin1String(sql))) {
                set.insert(row.text(QStringLiteral("id")));
            }
        }
        return ids;
    }

    // One random step of a person's work on `installation`. With `shared`,
    // the items the other device made are fair game too.
    void workStep(std::mt19937& random, Installation& installation, Installation& other, bool shared)
    {
        // Chooses evenly from the pool, whose upper index is inclusive. An empty pool returns an
        // empty id without a draw, since size() - 1 would wrap around for an unsigned size;
        // exists() then rejects that id.
        const auto pick = [&](const std::vector<QString>& mine, const std::vector<QString>& theirs) -> QString {
            std::vector<QString> pool = mine;
            if (shared) {
                pool.insert(pool.end(), theirs.begin(), theirs.end());
            }
            if (pool.empty()) {
                return {};
            }
            return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)];
        };
        // What the person can still see and pick: pending deletes are hidden,
        // and so are the tasks of a project waiting for its delete.
        const auto exists = [&](const QString& table, const QString& id) {
            // Translates the table name into the type name used in entity_sync_meta. Any table
            // other than the first two is taken to be snippets.
            const QString type = table == QLatin1String("projects")        ? QStringLiteral("project")
                                 : table == QLatin1String("conversations") ? QStringLiteral("conversation")
                                                                           : QStringLiteral("snippet");
            const QString inHiddenProject =
                table == QLatin1String("conversations")
                    ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM entity_sync_meta p WHERE p.entity_type = 'project'"
                                     " AND p.entity_id = t.project_id AND p.pending_delete = 1)")
                    : QString();
            return !id.isEmpty()
                && !select(installation,
                           QStringLiteral("SELECT id FROM %1 t WHERE id = '%2' AND NOT EXISTS (SELECT 1 FROM"
                                          " entity_sync_meta m WHERE m.entity_type = '%3' AND m.entity_id = t.id"
                                          " AND m.pending_delete = 1)%4")
                               .arg(table, id, type, inHiddenProject))
                        .empty();
        };
        // The draw runs from 0 to 99, so the width of each band below is its share in percent: 20
        // for a new task, 25 for typing, 3 for deleting a project. A draw of 60 falls in the band
        // from 55 to 61 and changes a status.
        const int step = std::uniform_int_distribution<int>(0, 99)(random);
        // A nearly unique word in each text makes a lost or outdated edit visible when the
        // libraries are compared.
        const QString word = QStringLiteral("w%1").arg(random() % 100000);
        ConversationEditorService& editor = installation.editor();

        // Until this installation has made a task of its own, whatever was drawn becomes a new
        // task, so the later branches have something to work on.
        if (step < 20 || installation.tasks.empty()) {
            const QString id = await(editor.createConversationWithoutSelection(1 + int(random() % 5)));
            await(editor.renameConversation(id, QStringLiteral("Task ") + word));
            installation.tasks.push_back(id);
        } else if (step < 45) {
            // Types into the task's prompt.
            const QString id = pick(installation.tasks, other.tasks);
            if (exists(QStringLiteral("conversations"), id)) {
                // The task is selected first because the composer holds the text of the selected
                // task. setText() is not awaited; the flush at the end of the step sees the text
                // written.
                await(editor.selectConversation(id));
                editor.composerController()->setText(QStringLiteral("Prompt text ") + word);
            }
        } else if (step < 55) {
            const QString id = pick(installation.tasks, other.tasks);
            if (exists(QStringLiteral("conversations"), id)) {
                await(editor.renameConversation(id, QStringLiteral("Renamed ") + word));
            }
        } else if (step < 62) {
            const QString id = pick(installation.tasks, other.tasks);
            if (exists(QStringLiteral("conversations"), id)) {
                await(editor.setConversationStatus(id, random() % 2 ? QStringLiteral("done") : QStringLiteral("todo")));
            }
        } else if (step < 68) {
            const QString id = pick(installation.tasks, other.tasks);
            if (exists(QStringLiteral("conversations"), id)) {
                await(editor.setConversationPriority(id, 1 + qint64(random() % 5)));
            }
        } else if (step < 74) {
            const QString id = pick(installation.tasks, other.tasks);
            if (exists(QStringLiteral("conversations"), id)) {
                // The id stays in the list on purpose: later picks may hit it, and exists() turns
                // those into steps that do nothing.
                await(editor.deleteConversation(id));
            }
        } else if (step < 80) {
            const QString id = await(installation.workspace->projectRepository().createProject(QStringLiteral("Project ") + word));
            installation.projects.push_back(id);
        } else if (step < 86) {
            const QString task = pick(installation.tasks, other.tasks);
            const QString project = pick(installation.projects, other.projects);
            // Both ends are checked, since either may have been deleted here or, with shared
            // items, not have arrived yet.
            if (exists(QStringLiteral("conversations"), task) && exists(QStringLiteral("projects"), project)) {
                await(editor.moveConversationToProject(task, project));
            }
        } else if (step < 89) {
            const QString id = pick(installation.projects, other.projects);
            if (exists(QStringLiteral("projects"), id)) {
                await(editor.deleteProject(id));
            }
        } else if (step < 95) {
            const QString id = pick(installation.snippets, other.snippets);
            SnippetDraft draft{.title = QStringLiteral("Snippet ") + word, .content = QStringLiteral("Body ") + word};
            // The second draw happens only if the snippet exists, so the sequence of random
            // numbers also depends on what the database holds. Without a snippetId the save makes
            // a new snippet.
            if (exists(QStringLiteral("snippets"), id) && random() % 2) {
                draft.snippetId = id;
            }
            const QString saved = await(installation.workspace->snippetRepository().saveSnippet(draft));
            // Only a new snippet is recorded; adding an edited one again would make it more likely
            // to be picked.
            if (!draft.snippetId) {
                installation.snippets.push_back(saved);
            }
        } else {
            const QString id = pick(installation.snippets, other.snippets);
            if (exists(QStringLiteral("snippets"), id)) {
                await(installation.workspace->snippetRepository().deleteSnippet(id));
            }
        }
        // Waits for typed text and other pending work to be stored, so that a sync or a check
        // right after this step sees it.
        await(editor.flushPendingWork());
    }

    // A fault on one route for the next request or two.
    void injectFault(std::mt19937& random)
    {
        // Each route is equally likely. The fault waits on the shared peer rather than on a
        // device, so it may hit another installation if the one just worked on skips its sync. The
        // last case below ignores the route and always concerns push results.
        const QString routes[] = {kPushPath, kPullPath, kStatePath};
        const QString& path = routes[random() % 3];
        const QByteArray method = path == kStatePath ? QByteArray("GET") : QByteArray("POST");
        switch (random() % 5) {
        case 0:
            peer.scriptFault(method, path, PeerFault{.count = 1 + int(random() % 2), .status = 500});
            break;
        case 1:
            peer.scriptFault(method, path,
                             PeerFault{.status = 429, .headers = {{"Retry-After", "1"}},
                                       .body = R"({"error":"rate_limited","message":"Slow down."})"});
            break;
        case 2:
            peer.scriptFault(method, path,
                             PeerFault{.status = 502, .headers = {{"Content-Type", "text/html"}},
                                       .body = "<html><body>Bad gateway</body></html>"});
            break;
        // Cuts the answer after 0 to 39 bytes. The client cannot tell whether its request was
        // applied, so sending it again must not change the outcome, which the final comparison
        // would reveal.
        case 3:
            // The server does the work and the answer is lost on the way.
            peer.scriptFault(method, path, PeerFault{.cutAfterBodyBytes = qint64(random() % 40), .realAnswer = true});
            break;
        default:
            // Here the refusal applies to a result inside the push answer, not to the HTTP
            // request. The retry time is either a minute in the past, so already due, or 20
            // seconds ahead on the manual clock.
            peer.sync().scriptPushResults({.kind = PeerPushResultFault::Kind::retryable,
                                           .retryAfterAt = clock.nowMs() + (random() % 2 ? -60'000 : 20'000),
                                           .errorCode = QStringLiteral("busy"),
                                           .errorMessage = QStringLiteral("Try again.")});
            break;
        }
    }

    void runSeed(quint32 seed, bool shared)
    {
        // Attaches the seed to each failure reported while this function runs.
        SCOPED_TRACE(QStringLiteral("seed %1 (CORVANE_SYNC_SEED=%1 reproduces it)").arg(seed).toStdString());
        // The draws are taken in a fixed order from this one generator. Adding, removing or
        // reordering a draw changes the workload of existing seeds, so a seed noted earlier would
        // no longer replay the same run.
        std::mt19937 random(seed);
        // Set before the devices sign in, so that their first tokens are short-lived too. Rounds
        // advance the clock by 5 to 60 seconds, so a 45-second token may run out within a single
        // round.
        peer.setAccessTokenLifetimeMs(45'000);
        setUpDevices(seed);

        const int rounds = 24;
        for (int round = 0; round < rounds; ++round) {
            for (size_t index = 0; index < devices.size(); ++index) {
                // With two installations the other is simply 1 - index. With three, index + 1 or
                // index + 2 modulo 3 never gives the index itself: for 2 it gives 0 or 1. That
                // choice costs a draw which the two-device case does not make.
                Installation& installation = devices[index];
                // With three, whose items a shared step may touch changes from round to round.
                Installation& other = devices.size() == 2 ? devices[1 - index]
                                                          : devices[(index + 1 + random() % 2) % devices.size()];
                const int steps = 1 + int(random() % 4);
                for (int step = 0; step < steps; ++step) {
                    workStep(random, installation, other, shared);
                }
                if (random() % 3 == 0) {
                    injectFault(random);
                }
                // Offline stretches: some rounds a device does not sync at all.
                if (random() % 4 != 0) {
                    // On average one round in four passes without a sync, and the unsent work
                    // piles up until a later one.
                    syncOnce(installation);
                }
            }
            // Time passes: tokens expire and retry times come due.
            clock.advanceMs(std::uniform_int_distribution<qint64>(5'000, 60'000)(random));
        }

        // The network heals: fault-free rounds until nothing moves.
        peer.clearFaults();
        // Faults on push results are cleared separately from the faults on routes; a leftover one
        // would disturb the rounds that are meant to be clean.
        peer.sync().clearPushResultFaults();
        // Eleven minutes is well past both the 45-second tokens and the 20-second retry times set
        // during the workload.
        clock.advanceMs(11 * 60'000);
        // Starts at a value no commit has, so the first cycle cannot end the loop and at least two
        // are run.
        qint64 lastCommit = -1;
        for (int cycle = 0; cycle < 8; ++cycle) {
            for (Installation& installation : devices) {
                syncOnce(installation);
                // The step is longer than the 20-second retry time. With two devices a cycle takes
                // 62 seconds, so tokens also expire between a device's turns.
                clock.advanceMs(31'000);
            }
            const qint64 commit = peer.sync().account(peer.account(email)->accountId).lastCommitId;
            const bool drained = std::all_of(devices.begin(), devices.end(),
                                             [&](Installation& installation) { return waitingRows(installation) == 0; });
            // An empty outbox is not enough: a device early in the cycle may not have seen what a
            // later one pushed. An unchanged last commit over a whole cycle means that every
            // device had its turn with nothing new added. If eight cycles do not get there, the
            // checks below report what is left.
            if (commit == lastCommit && drained) {
                break;
            }
            lastCommit = commit;
        }

        if (qEnvironmentVariableIsSet("CORVANE_SYNC_PRINT_COMMITS")) {
            for (const PeerSyncCommit& c : peer.sync().account(peer.account(email)->accountId).commits) {
                qInfo().noquote() << c.commitId << c.entityType << c.entityId << c.operation << c.originClientDeviceId
                                  << QString::fromStdString(c.snapshot.dump());
            }
        }
        if (qEnvironmentVariableIsSet("CORVANE_SYNC_PRINT_COMMITS")) {
            for (Installation& installation : devices) {
                qInfo().noquote() << "device" << installation.device->deviceId();
                for (const SqlRow& row : select(installation, QStringLiteral("SELECT * FROM pending_mutations"))) {
                    qInfo().noquote() << row.text(QStringLiteral("entity_id")) << row.text(QStringLiteral("operation"))
                                      << row.text(QStringLiteral("status"))
                                      << row.textOrNull(QStringLiteral("last_error_code")).value_or(QString())
                                      << row.text(QStringLiteral("changed_fields_json"));
                }
            }
        }
        for (Installation& installation : devices) {
            // These are expectations rather than assertions, so one failing seed shows its waiting
            // rows, content differences and id differences together.
            EXPECT_EQ(waitingRows(installation), 0) << "everything written has left";
        }
        // Comparing each library with the first is enough, since equality carries over to the
        // others.
        for (size_t index = 1; index < devices.size(); ++index) {
            EXPECT_EQ(content(devices[0]), content(devices[index])) << "library " << index;
        }
        const std::map<QString, std::set<QString>> onPeer = peerLiveIds();
        for (Installation& installation : devices) {
            for (const auto& [type, ids] : localLiveIds(installation)) {
                const auto found = onPeer.find(type);
                // A type with nothing live on the peer has no entry there and is read as an empty
                // set.
                const std::set<QString> peerIds = found == onPeer.end() ? std::set<QString>{} : found->second;
                std::vector<std::string> onlyHere;
                std::vector<std::string> onlyOnPeer;
                for (const QString& id : ids) {
                    if (!peerIds.contains(id)) {
                        onlyHere.push_back(id.toStdString());
                    }
                }
                for (const QString& id : peerIds) {
                    if (!ids.contains(id)) {
                        onlyOnPeer.push_back(id.toStdString());
                    }
                }
                // The ids are compared in both directions, so the message names just the items
                // that differ instead of printing two full sets.
                EXPECT_TRUE(onlyHere.empty() && onlyOnPeer.empty())
                    << type.toStdString() << ": only in the library " << ::testing::PrintToString(onlyHere)
                    << ", only on the peer " << ::testing::PrintToString(onlyOnPeer);
            }
        }
        // With shared items, two devices may edit the same thing while apart, so conflict copies
        // and alerts are legitimate there and are not checked.
        if (!shared) {
            for (Installation& installation : devices) {
                EXPECT_TRUE(select(installation, QStringLiteral("SELECT id FROM conversations"
                                                                " WHERE conflict_group_id IS NOT NULL")).empty())
                    << "no conflict copy where nobody edited the same item";
                std::vector<std::string> alerts;
                for (const SqlRow& row : select(installation, QStringLiteral("SELECT id FROM conflict_staging"
                                                                             " WHERE resolved_at IS NULL"))) {
                    alerts.push_back(row.text(QStringLiteral("id")).toStdString());
                }
                EXPECT_TRUE(alerts.empty()) << "no alert where nobody edited the same item: "
                                            << ::testing::PrintToString(alerts);
                // Stricter than waitingRows(): the whole table must be empty, including rows which
                // that count does not cover.
                EXPECT_TRUE(select(installation, QStringLiteral("SELECT client_mutation_id FROM pending_mutations"))
                                .empty())
                    << "no failed rows left behind";
            }
        }
    }

    // The order of these members matters. The timers and the peer are constructed from the clock,
    // so it comes first. Destruction runs backwards, so the devices go before the logger, the
    // directory with their databases, the peer and the clock.
    ManualClock clock;
    FakeTimerFactory timers;
    CloudPeer peer;
    QTemporaryDir dir;
    AppLogger logger;
    std::vector<Installation> devices;
    QString email;
};

std::vector<quint32> seeds()
{
    // A single seed takes precedence over a count. Text that is not a number is read as seed 0.
    if (const QByteArray one = qgetenv("CORVANE_SYNC_SEED"); !one.isEmpty()) {
        return {one.toUInt()};
    }
    const int count = qEnvironmentVariableIsSet("CORVANE_SYNC_SEEDS") ? qEnvironmentVariableIntValue("CORVANE_SYNC_SEEDS")
                                                                       : 2;
    std::vector<quint32> list;
    // Seeds count up from 1000, so a count of 3 gives 1000, 1001 and 1002. A count of 0 gives an
    // empty list and no run.
    for (int i = 0; i < count; ++i) {
        list.push_back(quint32(1000 + i));
    }
    return list;
}

TEST_P(SyncConvergence, TwoDevicesEndEqualToThePeerAfterAFaultyWorkload)
{
    for (const quint32 seed : seeds()) {
        runSeed(seed, GetParam());
        // Stops at the first failing seed, so its report is not buried under later ones. The
        // installations left in the list are then taken down by the fixture's destructor.
        if (HasFailure()) {
            return;
        }
        // The same order as in the destructor: first the workspaces, then the devices. The emptied
        // list is what setUpDevices() needs for the next seed.
        for (Installation& installation : devices) {
            installation.workspace.reset();
        }
        devices.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Workloads, SyncConvergence, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // GoogleTest needs these names to be unique and made of letters and
                             // digits; they let one workload be chosen with a filter.
                             return info.param ? std::string("SharedItems") : std::string("OwnItems");
                         });

}  // namespace
