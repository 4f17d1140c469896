// The two halves of a crash test. The helper program (the child) opens one
// installation against the peer the test runs, signs in and reports in lines
// what it has done; the test (the parent) starts it, answers its requests,
// reads its lines and kills it with SIGKILL at a moment of its choosing.
#pragma once

#include "support/sync_device.h"

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <functional>

namespace corvane::testing {

// The child's side: what a helper's main does before its own work.
class CrashChild {
public:
    // One line to the test, flushed at once: the test may kill right after.
    static void say(const QString& line);

    SyncDevice& device() { return *device_; }
    // The helper's own arguments, after the four the harness reads.
    const QStringList& arguments() const { return own_; }

private:
    friend int runCrashChild(int, char**, int, const std::function<int(CrashChild&)>&);
    CrashChild() = default;

    std::unique_ptr<AppLogger> logger_;
    std::unique_ptr<SyncDevice> device_;
    QStringList own_;
};

// A helper's main. Arguments: the installation's folder, the peer's port,
// e-mail, password, then `ownArguments` of the helper's own. Opens the
// installation against the peer on 127.0.0.1 (offscreen), signs in and runs
// `work`, whose answer is the exit code; 2 when arguments are missing.
int runCrashChild(int argc, char** argv, int ownArguments, const std::function<int(CrashChild&)>& work);

// A trial's fresh start: an empty folder for the installation, and the peer
// listening with one verified account.
struct CrashTrialPeer {
    CrashTrialPeer(const QString& email, const QString& password);

    QTemporaryDir dir;
    CloudPeer peer;
    QString accountId;
    // The installation's folder, inside dir (made by the first device).
    QString folder;
};

// The test's side: one run of a helper program.
class CrashChildProcess {
public:
    // Starts `program` from the test programs' folder with the harness's
    // four arguments and the helper's own.
    CrashChildProcess(const QString& program, const QString& folder, quint16 peerPort, const QString& email,
                      const QString& password, const QStringList& own = {});
    ~CrashChildProcess();

    // Runs the event loop (the peer in this process answers the child) until
    // `done` holds, the child ends or `timeoutMs` passes, `sliceMs` at a
    // time. Each line the child prints goes to onLine, then to lines().
    void runUntil(const std::function<bool()>& done, qint64 timeoutMs, int sliceMs = 10);
    // Lets the child run `ms` more.
    void pause(qint64 ms, int sliceMs = 2) { runUntil([] { return false; }, ms, sliceMs); }
    bool running() const { return process_.state() == QProcess::Running; }
    // SIGKILL, unless the child has ended already; whether it was still
    // running. Then the rest of its output is read.
    bool kill();

    const QStringList& lines() const { return lines_; }
    // The end of what it wrote to stderr (read once it has ended).
    const QString& errors() const { return errors_; }

    std::function<void(const QString&)> onLine;

private:
    void readLines();

    QProcess process_;
    QStringList lines_;
    QString errors_;
};

}  // namespace corvane::testing
