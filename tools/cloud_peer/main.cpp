// Runs the test cloud peer for a manual try of the app: prints the addresses
// to build against and, as they are issued, the verification and reset codes
// a real service would e-mail.
#include "support/cloud_peer/cloud_peer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>

#include <cstdio>
#include <set>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // "--port N" keeps the address a build was made against across runs.
    quint16 port = 0;
    const QStringList arguments = app.arguments();
    const qsizetype portAt = arguments.indexOf(QStringLiteral("--port"));
    if (portAt >= 0 && portAt + 1 < arguments.size()) {
        port = arguments.at(portAt + 1).toUShort();
    }
    corvane::testing::CloudPeer peer;
    peer.start(port);
    // "--account EMAIL:PASSWORD" (repeatable) adds a verified account that
    // has accepted the current terms, to sign in with at once.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) != QStringLiteral("--account")) {
            continue;
        }
        const QString value = arguments.at(i + 1);
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        if (colon > 0) {
            peer.addVerifiedAccount(value.left(colon), value.mid(colon + 1));
        }
    }
    QTextStream out(stdout);
    const auto settings = peer.endpointSettings();
    out << "Cloud peer listening on " << peer.baseUrl().toString() << "\n"
        << "Build the app against it:\n"
        << "  cmake -S . -B build-peer -G Ninja -DCORVANE_SYNC_PUSH_URL=" << settings.syncPushUrl
        << " -DCORVANE_SYNC_PULL_URL=" << settings.syncPullUrl << "\n"
        << Qt::flush;

    // Codes are what a person needs from an e-mail; nothing else of the
    // requests (passwords, tokens) is printed.
    std::set<QString> shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &peer, [&] {
        for (const auto& request : peer.requests()) {
            const auto body = corvane::tryParseJson(request.body);
            if (!body || !body->is_object() || !body->contains("email") || !(*body)["email"].is_string()) {
                continue;
            }
            const QString email = corvane::fromJsonString((*body)["email"]);
            for (const auto& [kind, code] : {std::pair{"verification", peer.verificationCode(email)},
                                             std::pair{"password reset", peer.passwordResetCode(email)}}) {
                const QString line = QStringLiteral("%1 code for %2: %3").arg(QLatin1String(kind), email, code);
                if (!code.isEmpty() && shown.insert(line).second) {
                    out << line << "\n" << Qt::flush;
                }
            }
        }
    });
    poll.start(250);
    return app.exec();
}
