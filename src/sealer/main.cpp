// weighbridge-sealer: seals the weighing log and the audit trail of the stations
// on this machine with a key only its own account can read.
#include "core/store/sealerservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

std::atomic_bool stopping{false};

void stop(int)
{
    stopping = true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The key and the heads are this account's alone, whatever the caller's umask.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"weighbridge-sealer"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(WEIGHBRIDGE_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Seals the weighbridge's weighing log and audit trail for the stations on this machine."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({u"socket"_s, u"The socket to listen on."_s, u"path"_s, QString::fromLatin1(SealerService::DefaultSocket)});
    parser.addOption({u"state"_s, u"The folder of the key and the heads."_s, u"folder"_s,
                      QString::fromLatin1(SealerService::DefaultState)});
    parser.process(app);

    QTextStream err(stderr);
    const auto state = SealerService::State::open(parser.value(u"state"_s));
    if (!state) {
        err << state.failure().text << '\n';
        return 1;
    }
    struct sigaction action{};
    action.sa_handler = stop;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    err << "weighbridge-sealer listening on " << parser.value(u"socket"_s) << Qt::endl;
    const auto served = SealerService::serve(parser.value(u"socket"_s), **state, stopping);
    if (!served) {
        err << served.failure().text << '\n';
        return 1;
    }
    return 0;
}
