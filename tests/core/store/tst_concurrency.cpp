#include "core/store/seal.h"
#include "core/store/verify.h"
#include "testsupport.h"

#include <QProcess>

using namespace Qt::StringLiterals;

// Four stations saving at once on one database, two of them completing the same
// open tickets.
class TstConcurrency : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fourStationsSaveAtOnce()
    {
        // A file database takes one writer at a time; stations saving in a tight loop
        // starve one another past the engine's wait. The server is what several
        // stations share.
        if (!onServer())
            QSKIP("stations share a server");
        TestHome home;
        QVERIFY(home.prepare());
        QVERIFY(addOfficeUsers().ok());
        constexpr int kOpen = 20;
        constexpr int kEach = 250;
        QStringList openIds;
        for (int i = 0; i < kOpen; ++i) {
            RecordSet ticket;
            QVERIFY(ticket.open(Startup::businessConnection(), SqlText("select * from tblMain where id = 0")));
            ticket.addNew();
            QVERIFY(ticket.setValue(u"Khodroid", 9000000 + i) && ticket.setValue(u"Firstw", 40000)
                    && ticket.setValue(u"Tarikh", 14050922));
            QVERIFY2(ticket.update(), qPrintable(ticket.errorString()));
            openIds.append(ticket.text(u"id"));
        }
        Store::closeAll();

        std::vector<std::unique_ptr<QProcess>> stations;
        for (int s = 0; s < 4; ++s) {
            QStringList args{home.path(), QString::number(kEach), QString::number(1000000 * (s + 1))};
            if (s < 2)
                args += openIds; // the same open tickets, read by both before either writes
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(CONCURRENT_SAVER), args);
            stations.push_back(std::move(process));
        }
        for (auto &process : stations) {
            while (!process->canReadLine())
                QVERIFY2(process->waitForReadyRead(60000), process->readAllStandardError().constData());
            QCOMPARE(process->readLine().trimmed(), QByteArray("ready"));
        }
        writeFile(home.path() + u"/go"_s, "");
        QHash<QString, int> won;
        QHash<QString, int> told;
        for (auto &process : stations) {
            QVERIFY(process->waitForFinished(300000));
            const QString err = QString::fromUtf8(process->readAllStandardError());
            QVERIFY2(process->exitCode() == 0, qPrintable(err));
            const QStringList lines = QString::fromUtf8(process->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.constLast(), u"saved %1"_s.arg(kEach));
            for (const QString &line : lines) {
                if (line.startsWith(u"won "_s))
                    ++won[line.mid(4)];
                else if (line.startsWith(u"told "_s))
                    ++told[line.mid(5)];
            }
        }

        // Every ticket, once, under a serial of its own.
        QCOMPARE(rowsText(u"SELECT count(*), count(DISTINCT id) FROM tblMain"_s),
                 u"%1:%1"_s.arg(kOpen + 4 * kEach));
        // Each open ticket was completed by one station, the other was told, and
        // what the winner wrote stands.
        QCOMPARE(won.size(), kOpen);
        for (const QString &id : std::as_const(openIds)) {
            QCOMPARE(won.value(id), 1);
            QCOMPARE(told.value(id), 1);
        }
        QCOMPARE(rowsText(u"SELECT count(*) FROM tblMain WHERE Compelet = 1 AND Secendw > 0"_s),
                 QString::number(kOpen));
        // The log holds every weighing, numbered without a gap, each sealing the one before.
        QCOMPARE(rowsText(u"SELECT count(*), min(Seq), max(Seq) FROM tblWeighLog WHERE Weighing IN (1, 2)"_s).section(u':', 0, 0),
                 QString::number(4 * kEach + kOpen + kOpen));
        QString error;
        QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
        const Verify::Report report = Verify::run(db, Seal::installationKey());
        QVERIFY2(report.clean(), qPrintable(report.summary()));
    }
};

QTEST_GUILESS_MAIN(TstConcurrency)
#include "tst_concurrency.moc"
