// The test cloud peer in a process of its own, so that a benchmark's memory
// figures hold the app's share only: the peer keeps a copy of every entity
// and every request it was sent. The benchmark program starts itself again
// with "--peer-process"; the two talk in lines over the child's stdin and
// stdout.
#pragma once

#include "infrastructure/network/api_endpoints.h"

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QStringList>

namespace corvane::bench {

// In main, before anything else: runs the peer and answers its commands when
// this process was started as one, and then returns its exit code; returns
// -1 otherwise.
int runPeerProcessIfAsked(int argc, char** argv);

class PeerProcess {
public:
    // Starts this program as the peer and waits until it listens.
    PeerProcess();
    ~PeerProcess();

    SyncEndpointSettings endpointSettings() const;
    // An address on the peer, e.g. "/api/v1/auth/login".
    QUrl url(const QString& path) const;

    // A verified account that has accepted the current terms; its account id.
    QString addVerifiedAccount(const QString& email, const QString& password);
    // Another device creates `tasks` tasks with one prompt of realistic
    // length each (seeded, so every run sends the same text).
    void seedTasks(const QString& accountId, int tasks);
    // Another device makes `changes` changes (creates and edits of tasks and
    // prompts with realistic text, seeded); past `tasksAtMost` tasks it only
    // edits the ones it made.
    void seedChanges(const QString& accountId, int changes, int tasksAtMost);
    // The account's current generation.
    QString generationId(const QString& accountId);
    // Another device re-seeds the cloud under a new generation (returned).
    QString resetAsAnotherDevice(const QString& accountId);
    // Live entities of the account.
    qint64 liveEntities(const QString& accountId);
    // Requests whose path ends with `suffix`, and the largest body among them.
    std::pair<qint64, qint64> requestsEndingWith(const QString& suffix);
    // The peer's resident memory at its peak, in KiB.
    qint64 peakKiB();

private:
    QStringList ask(const QString& command);

    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace corvane::bench
