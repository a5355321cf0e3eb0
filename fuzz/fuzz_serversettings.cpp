// The server settings of weighbridge.ini or the command line, and the password
// file they name: settings the check lets through must come back from the
// connection text as the same server, so no value can name another host, database,
// user or password file.
#include "fuzzsupport.h"

#include "core/store/connection.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Six settings, one per line; the port as its text.
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const QStringList lines = text.split(u'\n');
    const auto line = [&](int i) { return i < lines.size() ? lines.at(i) : QString(); };
    Store::Server server;
    server.host = line(0);
    server.port = line(1).toInt();
    server.name = line(2);
    server.user = line(3);
    server.sslMode = line(4);
    server.passwordFile = line(5);

    (void)Store::isKnownSslMode(server.sslMode);
    if (Store::serverSettingsError(server).isEmpty()) {
        const QString connection = Store::connectionText(server);
        Fuzz::require(Store::isServer(connection), "a server's connection text names the server's driver");
        const auto back = Store::serverOf(connection);
        Fuzz::require(back.has_value(), "a server's connection text names a server");
        Fuzz::require(back->host == server.host.trimmed() && back->port == server.port
                          && back->name == server.name.trimmed() && back->user == server.user.trimmed()
                          && back->sslMode == server.sslMode.trimmed()
                          && back->passwordFile == server.passwordFile.trimmed(),
                      "accepted settings come back from the connection text as given");
        Fuzz::require(Store::databaseFile(connection).isEmpty(), "a server's connection text names no file");
    }

    // The text as a connection text of its own, and as a password file.
    if (const auto named = Store::serverOf(text))
        (void)Store::serverSettingsError(*named);
    (void)Store::databaseFile(text);
    (void)Store::readPasswordFile(Fuzz::asFile(data, size, u"password"_s));
    return 0;
}
