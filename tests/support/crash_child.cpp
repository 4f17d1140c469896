/*
 * Runs a helper program as a process of its own, so a test can end it in the middle of real work.
 * CrashChildProcess puts folder, port, e-mail and password on the command line, and runCrashChild
 * takes them out by position, so the two lists must change together. The child then reports
 * through lines on stdout, which the parent collects in runUntil between turns of its event loop.
 * That loop has to keep turning, because the peer the child calls lives in the parent.
 */
#include "support/crash_child.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>

#include <cstdio>

namespace corvane::testing {

namespace {

// Folder, port, e-mail and password, at indexes 0 to 3 once the program name is dropped. With
// ownArguments at 2, a run given 5 arguments ends with code 2 and one given 6 goes on.
constexpr int kHarnessArguments = 4;

}  // namespace

void CrashChild::say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int runCrashChild(int argc, char** argv, int ownArguments, const std::function<int(CrashChild&)>& work)
{
    // Must come before QGuiApplication is built, which picks its platform plugin then. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    const QStringList args = app.arguments().mid(1);
    if (args.size() < kHarnessArguments + ownArguments) {
        return 2;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(args[1]);
    const SyncEndpointSettings endpoints{.syncPushUrl = base + QStringLiteral("/api/v1/sync/push"),
                                         .syncPullUrl = base + QStringLiteral("/api/v1/sync/pull")};
    CrashChild child;
    child.logger_ = std::make_unique<AppLogger>([] { return nullptr; }, Clock::system(), [](const QString&) {});
    child.device_ =
        std::make_unique<SyncDevice>(args[0], endpoints, Clock::system(), TimerFactory::system(), *child.logger_);
    child.own_ = args.mid(kHarnessArguments);
    child.device_->signIn(args[2], args[3]);
    const int exitCode = work(child);
    child.device_.reset();
    return exitCode;
}

CrashTrialPeer::CrashTrialPeer(const QString& email, const QString& password)
    : folder(dir.filePath(QStringLiteral("device")))
{
    peer.start();
    peer.addVerifiedAccount(email, password);
    accountId = peer.account(email)->accountId;
}

CrashChildProcess::CrashChildProcess(const QString& program, const QString& folder, quint16 peerPort,
                                     const QString& email, const QString& password, const QStringList& own)
{
    process_.setProgram(QStringLiteral(CORVANE_TEST_BIN_DIR "/") + program);
    process_.setArguments(QStringList{folder, QString::number(peerPort), email, password} + own);
    process_.start();
    process_.waitForStarted();
}

CrashChildProcess::~CrashChildProcess()
{
    // This can still pass unread lines to onLine, so whatever that callback captured has to
    // outlive this object.
    kill();
}

void CrashChildProcess::readLines()
{
    // A line without its newline yet stays in the buffer for a later call, so onLine does not see
    // half a report.
    while (process_.canReadLine()) {
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (onLine) {
            onLine(line);
        }
        lines_ << line;
    }
}

void CrashChildProcess::runUntil(const std::function<bool()>& done, qint64 timeoutMs, int sliceMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && running() && waited.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
        readLines();
    }
}

bool CrashChildProcess::kill()
{
    // Taken first, because after the wait below running() is false in either case.
    const bool wasRunning = running();
    // QProcess sends SIGKILL only to a child it still has: a bare
    // ::kill(processId()) would be kill(0), the whole process group, once
    // the child has ended and its id reads 0.
    process_.kill();
    process_.waitForFinished();
    readLines();
    // Appended, not assigned: the destructor calls kill() again and must not wipe what an earlier
    // call read. Of 2500 characters the last 2000 stay.
    errors_ = (errors_ + QString::fromUtf8(process_.readAllStandardError())).right(2000);
    return wasRunning;
}

}  // namespace corvane::testing
