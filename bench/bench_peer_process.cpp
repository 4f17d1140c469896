/*
 * Runs a CloudPeer in a child process, which is the same executable started with a flag, and
 * steers it from the benchmark over pipes. In the child, runPeer() announces the port on stdout
 * and then answers each command line from stdin with one line beginning with "ok" or "error". In
 * the parent, PeerProcess reads the port and its methods send commands through ask(), which waits
 * for the answer. Commands and answers are matched by order alone, so nothing else may write to
 * the child's stdout. A program's main must call runPeerProcessIfAsked() before its own work, or
 * the child would run the benchmark again.
 */
#include "bench_peer_process.h"

#include "bench_support.h"
#include "sync_bench_support.h"
#include "core/utils/json.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/cloud_peer/cloud_peer_sync.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>

namespace corvane::bench {

namespace {

// Passed by the PeerProcess constructor and recognized by runPeerProcessIfAsked().
const char* const kPeerFlag = "--peer-process";
const QString kOtherDevice = QStringLiteral("device-elsewhere");

// The flush is essential: stdout is a pipe here and fully buffered, so the parent would wait for
// an answer still sitting in the buffer. The line itself must contain no line break.
void reply(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Creates a task and one prompt in it per step, so 100 tasks make 200 entities. The fixed seed
// yields the same texts each time.
void seed(testing::CloudPeer& peer, const QString& accountId, int tasks)
{
    std::mt19937 random(17);
    for (int k = 0; k < tasks; ++k) {
        const qint64 at = 1'650'000'000'000 + qint64(k) * 1000;
        const QString task = QStringLiteral("cloud-task-%1").arg(k);
        // The task goes in before the prompt that refers to it. Notes are written for tasks 0, 3,
        // 6 and so on; both branches are wrapped in OrderedJson because a conditional expression
        // needs one common type.
        peer.sync().applyAsDevice(accountId,
                                  {.deviceId = kOtherDevice,
                                   .entityType = QStringLiteral("conversation"),
                                   .entityId = task,
                                   .operation = QStringLiteral("create"),
                                   .changedFields = {{"projectId", nullptr},
                                                     {"title", toJsonString(paragraph(random, 6).trimmed())},
                                                     {"taskNotes", k % 3 == 0 ? OrderedJson(toJsonString(paragraph(random, 40)))
                                                                              : OrderedJson(nullptr)},
                                                     {"status", "OPEN"},
                                                     {"pinned", false},
                                                     {"priority", 1 + k % 5},
                                                     {"createdAt", at},
                                                     {"updatedAt", at},
                                                     {"lastActivityAt", at},
                                                     {"completedAt", nullptr}}});
        peer.sync().applyAsDevice(accountId,
                                  {.deviceId = kOtherDevice,
                                   .entityType = QStringLiteral("dialog"),
                                   .entityId = QStringLiteral("cloud-prompt-%1").arg(k),
                                   .operation = QStringLiteral("create"),
                                   .changedFields = promptCreateFields(task, random, at)});
    }
}

// Another device's work: per group of four changes a task create, a prompt
// create in it, an edit of the task and an edit of the prompt. Past
// `tasksAtMost` tasks the groups edit the tasks made before, round and
// round, so the library that pulls them stops growing.
void seedChanges(testing::CloudPeer& peer, const QString& accountId, int changes, int tasksAtMost)
{
    std::mt19937 random(11);
    for (int i = 0; i < changes; ++i) {
        // One millisecond per change, so every change is newer than the one before.
        const qint64 now = 1'700'000'000'000 + i;
        const int group = i / 4;
        const bool creates = group < tasksAtMost;
        // With tasksAtMost 2, change 9 is in group 2, which no longer creates; 2 % 2 gives task 0,
        // and the odd number makes it an edit of remote-prompt-0. tasksAtMost must be at least 1,
        // or this would divide by zero.
        const int k = creates ? group : group % tasksAtMost;
        const QString task = QStringLiteral("remote-task-%1").arg(k);
        const QString prompt = QStringLiteral("remote-prompt-%1").arg(k);
        testing::PeerRemoteMutation mutation;
        mutation.deviceId = QStringLiteral("device-other");
        const bool onTask = i % 2 == 0;
        mutation.entityType = onTask ? QStringLiteral("conversation") : QStringLiteral("dialog");
        mutation.entityId = onTask ? task : prompt;
        // Only positions 0 and 1 of a creating group create, the task before its prompt. In later
        // groups all four changes are edits, two of the task and two of the prompt.
        if (creates && i % 4 == 0) {
            mutation.operation = QStringLiteral("create");
            mutation.changedFields = {{"projectId", nullptr},
                                      {"title", toJsonString(paragraph(random, 6).trimmed())},
                                      {"taskNotes", toJsonString(paragraph(random, 40))},
                                      {"status", "OPEN"},
                                      {"pinned", false},
                                      {"priority", 1 + k % 5},
                                      {"createdAt", now},
                                      {"updatedAt", now},
                                      {"lastActivityAt", now},
                                      {"completedAt", nullptr}};
        } else if (creates && i % 4 == 1) {
            mutation.operation = QStringLiteral("create");
            mutation.changedFields = promptCreateFields(task, random, now);
        } else if (onTask) {
            mutation.operation = QStringLiteral("update");
            mutation.changedFields = {{"title", toJsonString(paragraph(random, 6).trimmed())}, {"updatedAt", now}};
        } else {
            mutation.operation = QStringLiteral("update");
            mutation.changedFields = {{"draftText", toJsonString(paragraph(random, 120))}, {"updatedAt", now}};
        }
        peer.sync().applyAsDevice(accountId, std::move(mutation));
    }
}

// The peer's side: commands in, one answer line each out.
int runPeer(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::CloudPeer peer;
    peer.start();
    // The request log keeps every body; only a tally of it is needed here.
    std::map<QString, std::pair<qint64, qint64>> tally;
    // Moves the logged requests into the tally, as a count and the largest body in bytes for each
    // path, and empties the log. A path seen for the first time starts at zero for both.
    const auto fold = [&] {
        for (const testing::PeerRequest& request : peer.requests()) {
            auto& [count, largest] = tally[request.path];
            ++count;
            largest = std::max<qint64>(largest, request.body.size());
        }
        peer.clearRequests();
    };
    QTimer folding;
    QObject::connect(&folding, &QTimer::timeout, &app, fold);
    // Folds between commands too, so bodies do not pile up during a long sync and inflate the
    // memory peak reported by "peak".
    folding.start(200);

    const auto handle = [&](const QString& line) {
        // Brings the tally up to date first, so that "requests" counts what arrived since the last
        // timer tick.
        fold();
        // The number of words is part of each match: a command with a missing or extra argument
        // falls through to the error answer.
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command == QStringLiteral("account") && words.size() == 3) {
            peer.addVerifiedAccount(words[1], words[2]);
            reply(QStringLiteral("ok ") + peer.account(words[1])->accountId);
        } else if (command == QStringLiteral("seed") && words.size() == 3) {
            seed(peer, words[1], words[2].toInt());
            reply(QStringLiteral("ok"));
        } else if (command == QStringLiteral("changes") && words.size() == 4) {
            seedChanges(peer, words[1], words[2].toInt(), words[3].toInt());
            reply(QStringLiteral("ok"));
        } else if (command == QStringLiteral("generation") && words.size() == 2) {
            reply(QStringLiteral("ok ") + peer.sync().generationId(words[1]));
        } else if (command == QStringLiteral("reset") && words.size() == 2) {
            reply(QStringLiteral("ok ") + peer.sync().resetAsAnotherDevice(words[1], kOtherDevice));
        } else if (command == QStringLiteral("entities") && words.size() == 2) {
            // Deleted entities remain in the map with a deletion time, so they are left out of the
            // count here.
            qint64 live = 0;
            for (const auto& [key, entity] : peer.sync().account(words[1]).entities) {
                live += entity.deletedAtMs ? 0 : 1;
            }
            reply(QStringLiteral("ok %1").arg(live));
        } else if (command == QStringLiteral("requests") && words.size() == 2) {
            // Several paths may share the ending: their counts are added, while the largest body
            // is the maximum over all of them.
            qint64 count = 0;
            qint64 largest = 0;
            for (const auto& [path, seen] : tally) {
                if (path.endsWith(words[1])) {
                    count += seen.first;
                    largest = std::max(largest, seen.second);
                }
            }
            reply(QStringLiteral("ok %1 %2").arg(count).arg(largest));
        } else if (command == QStringLiteral("peak")) {
            reply(QStringLiteral("ok %1").arg(statusKiB("VmHWM:")));
        } else {
            reply(QStringLiteral("error unknown command: ") + line);
        }
    };

    // Holds bytes until their line is complete. Decoding only whole lines also keeps a multi-byte
    // character from being cut in two by a read.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        // Reads the descriptor directly: buffered input could swallow a second command that the
        // notifier would then never report. Anything beyond 4096 bytes triggers the notifier
        // again.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At the end of input the descriptor stays readable, so the notifier is switched off or it
        // would keep firing.
        if (got <= 0) {
            // The benchmark has ended (or closed our input): so do we.
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, got);
        // One read may bring several commands or part of one: after "peak\nseed a 5" the first is
        // handled and the rest waits for its line break.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty()) {
                handle(line);
            }
        }
    });
    // The only line sent without a command. It comes once the peer is started and the input is
    // connected, and the parent's constructor waits for it.
    reply(QStringLiteral("port %1").arg(peer.port()));
    return app.exec();
}

}  // namespace

// Returns -1 when the flag is absent, which tells the caller to carry on as the benchmark.
// Otherwise it returns the peer's exit code once the peer has ended.
int runPeerProcessIfAsked(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kPeerFlag) == 0) {
            return runPeer(argc, argv);
        }
    }
    return -1;
}

PeerProcess::PeerProcess()
{
    // Needs an existing QCoreApplication, which supplies the path of the running executable.
    process_.setProgram(QCoreApplication::applicationFilePath());
    process_.setArguments({QString::fromLatin1(kPeerFlag)});
    // The child's error messages go straight to this process's stderr, while stdout stays reserved
    // for answers.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted()) {
        failWith("starting the peer process", process_.errorString());
    }
    // Data may arrive in pieces, so it waits until a whole line is there, with up to 60 seconds
    // for each piece.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(60'000)) {
            failWith("starting the peer process", QStringLiteral("it never said its port"));
        }
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    // "port 40123" gives 40123. Text that is no number, or one above 65535, converts to 0 and is
    // rejected below.
    port_ = line.section(QLatin1Char(' '), 1, 1).toUShort();
    if (!line.startsWith(QStringLiteral("port ")) || port_ == 0) {
        failWith("starting the peer process", line);
    }
}

PeerProcess::~PeerProcess()
{
    // Closing the pipe is the request to quit: the child's read returns 0 and its event loop ends.
    // If it has not ended after 10 seconds it is killed, and the second wait reaps it.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10'000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

SyncEndpointSettings PeerProcess::endpointSettings() const
{
    return {.syncPushUrl = url(QStringLiteral("/api/v1/sync/push")).toString(),
            .syncPullUrl = url(QStringLiteral("/api/v1/sync/pull")).toString()};
}

// The path must begin with a slash, as it is appended directly to the port.
QUrl PeerProcess::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_) + path);
}

// Sends one command and blocks without running the event loop, so the caller's own network traffic
// stands still meanwhile. Returns the words after "ok": "ok 12 900" gives 12 and 900, a bare "ok"
// an empty list.
QStringList PeerProcess::ask(const QString& command)
{
    process_.write(command.toUtf8() + '\n');
    process_.waitForBytesWritten();
    while (!process_.canReadLine()) {
        // Seeding a large library takes a while; a dead peer ends the wait.
        if (!process_.waitForReadyRead(600'000)) {
            failWith(command.toUtf8().constData(), QStringLiteral("the peer process did not answer"));
        }
    }
    const QStringList words = QString::fromUtf8(process_.readLine()).trimmed().split(QLatin1Char(' '));
    if (words.value(0) != QStringLiteral("ok")) {
        failWith(command.toUtf8().constData(), words.join(QLatin1Char(' ')));
    }
    return words.mid(1);
}

QString PeerProcess::addVerifiedAccount(const QString& email, const QString& password)
{
    // Words are separated by blanks: a password with one cannot be sent.
    if (email.contains(QLatin1Char(' ')) || password.contains(QLatin1Char(' '))) {
        failWith("adding an account", QStringLiteral("e-mail and password must have no blanks"));
    }
    // The answer is the account id, which the other methods expect in place of the e-mail.
    return ask(QStringLiteral("account %1 %2").arg(email, password)).value(0);
}

void PeerProcess::seedTasks(const QString& accountId, int tasks)
{
    ask(QStringLiteral("seed %1 %2").arg(accountId).arg(tasks));
}

// Counts single changes, not groups: 400 changes create 100 tasks if tasksAtMost allows it, and 5
// changes leave the second task without a prompt.
void PeerProcess::seedChanges(const QString& accountId, int changes, int tasksAtMost)
{
    ask(QStringLiteral("changes %1 %2 %3").arg(accountId).arg(changes).arg(tasksAtMost));
}

QString PeerProcess::generationId(const QString& accountId)
{
    return ask(QStringLiteral("generation ") + accountId).value(0);
}

QString PeerProcess::resetAsAnotherDevice(const QString& accountId)
{
    return ask(QStringLiteral("reset ") + accountId).value(0);
}

qint64 PeerProcess::liveEntities(const QString& accountId)
{
    return ask(QStringLiteral("entities ") + accountId).value(0).toLongLong();
}

// Returns the number of requests and the largest body in bytes since the peer started. The tally
// is never reset, so the count for one step is the difference between two calls. A suffix with a
// blank would be refused as an unknown command.
std::pair<qint64, qint64> PeerProcess::requestsEndingWith(const QString& suffix)
{
    const QStringList answer = ask(QStringLiteral("requests ") + suffix);
    return {answer.value(0).toLongLong(), answer.value(1).toLongLong()};
}

// The high-water mark of the child, not of this process, in KiB.
qint64 PeerProcess::peakKiB()
{
    return ask(QStringLiteral("peak")).value(0).toLongLong();
}

}  // namespace corvane::bench
