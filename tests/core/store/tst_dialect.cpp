/*
 * Checks Store::Dialect against whichever engine the test run uses. It covers five things: which
 * dialect a connection text picks, that folded and quoted names reach real catalogue objects, that
 * only a taken key counts as a duplicate, how texts and date strings come back, and that the write
 * pieces run together inside Store::inTransaction. Each database test prepares a fresh TestHome
 * first and opens its connection through Store::database, which reports a failure in its error
 * string. Dialect::of can be given a connection text or an open database, and the test compares
 * the returned reference by address with server() or file().
 */
#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

// The pieces each engine's dialect supplies, run on the engine of the test run.
class TstDialect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only a Driver key naming QPSQL picks the server dialect, whatever the key's case or the
    // spaces around it. The same word inside another value, a missing driver or another driver all
    // give the file dialect.
    void engineOfConnectionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << u"Driver=QSQLITE;Data Source=/tmp/db.mdb;"_s << false;
        QTest::newRow("server") << u"Driver=QPSQL;Host=h;Port=5432;Database=d;User=u;"_s << true;
        QTest::newRow("key in any case, spaced") << u"driver = QPSQL ;Database=d;"_s << true;
        QTest::newRow("server word in a value only") << u"Driver=QSQLITE;Data Source=/tmp/QPSQL;"_s << false;
        QTest::newRow("no driver") << u"Data Source=/tmp/db.mdb;"_s << false;
        QTest::newRow("another driver") << u"Driver=QMYSQL;Database=d;"_s << false;
    }
    void engineOfConnectionText()
    {
        QFETCH(QString, text);
        QFETCH(bool, server);
        QCOMPARE(Store::Dialect::of(text).isServer(), server);
        // Besides the flag, the reference must be the very object that server() or file() hands
        // out, so callers can tell dialects apart by address.
        QCOMPARE(&Store::Dialect::of(text), server ? &Store::Dialect::server() : &Store::Dialect::file());
    }

    // What the engine's catalogue holds is what the dialect names.
    void foldedNamesAreInTheCatalogue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("table") << u"tblWeighLog"_s;
        QTest::newRow("view") << u"QrMain"_s;
        QTest::newRow("indicators' version") << u"versionTable"_s;
    }
    void foldedNamesAreInTheCatalogue()
    {
        QFETCH(QString, name);
        TestHome home;
        QVERIFY(home.prepare());
        // The version table lives in the indicators database; the other names live in the business
        // one.
        const QString text = name == u"versionTable"_s ? Startup::indicatorsConnection() : Startup::businessConnection();
        QString error;
        QSqlDatabase db = Store::database(text, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        const Store::Dialect &dialect = Store::Dialect::of(db);
        // This row's name is only a marker: the real table name is what the dialect gives for the
        // Indicators schema.
        if (name == u"versionTable"_s)
            name = dialect.versionTable(Schema::Kind::Indicators);
        // record() looks the name up in the catalogue's own spelling, so the folded name must
        // match it exactly; an empty record means no such table or view.
        QVERIFY(!db.record(dialect.folded(name)).isEmpty());
        QSqlQuery query(db);
        // SQL text takes the quoted form, which must reach the same object as the folded name.
        QVERIFY2(query.exec(u"SELECT count(*) FROM "_s + dialect.quoted(name)), qPrintable(query.lastError().text()));
    }

    // Only a taken key is a duplicate; other refusals are not.
    void duplicateIsTheEnginesOwn_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("code taken") << u"INSERT INTO tblkala (kalaCode, kalaname) VALUES (7, 'b')"_s << true;
        // %1 is filled with the kalaid of the row the test itself inserts, so this insert collides
        // on the key rather than on kalaCode.
        QTest::newRow("key taken") << u"INSERT INTO tblkala (kalaid, kalaCode, kalaname) VALUES (%1, 8, 'b')"_s
                                   << true;
        // These two fail for reasons other than a taken key and must not be classed as duplicates.
        QTest::newRow("value required") << u"INSERT INTO tblStation (ComPort) VALUES ('COM1')"_s << false;
        QTest::newRow("no such column") << u"INSERT INTO tblkala (nothing) VALUES (1)"_s << false;
    }
    void duplicateIsTheEnginesOwn()
    {
        QFETCH(QString, sql);
        QFETCH(bool, duplicate);
        TestHome home;
        QVERIFY(home.prepare());
        QString error;
        QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QSqlQuery query(db);
        // This row takes code 7, so the first data row collides on kalaCode and the second, given
        // this row's kalaid, collides on the key.
        QVERIFY2(query.exec(u"INSERT INTO tblkala (kalaCode, kalaname) VALUES (7, 'a')"_s),
                 qPrintable(query.lastError().text()));
        QVERIFY(query.exec(u"SELECT kalaid FROM tblkala WHERE kalaCode = 7"_s) && query.next());
        const QString taken = query.value(0).toString();
        // Every data row must be refused. The dialect's check and the free Store::isDuplicate must
        // then agree on the class of that error.
        QVERIFY(!query.exec(sql.contains(u"%1"_s) ? sql.arg(taken) : sql));
        QCOMPARE(Store::Dialect::of(db).isDuplicate(query.lastError()), duplicate);
        QCOMPARE(Store::isDuplicate(query.lastError()), duplicate);
    }

    // Texts and dates come back from the engine as the dialect made them.
    void storedTextsAndDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << u"ab"_s << u"ab"_s;
        // On the server a NUL comes back as the visible symbol U+2400; the file engine keeps the
        // NUL as it is.
        QTest::newRow("nul") << u"a"_s + QChar(0) + u"b"_s << (onServer() ? u"a\u2400b"_s : u"a"_s + QChar(0) + u"b"_s);
        QTest::newRow("persian") << u"سلام"_s << u"سلام"_s;
    }
    void storedTextsAndDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        TestHome home;
        QVERIFY(home.prepare());
        QString error;
        QSqlDatabase db = Store::database(Startup::indicatorsConnection(), &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        const Store::Dialect &dialect = Store::Dialect::of(db);
        QSqlQuery query(db);
        QVERIFY(query.prepare(u"INSERT INTO GetIndicatorData (DataFrameChar) VALUES (?)"_s));
        // The text is bound as storable() made it, not as given, so what is read back shows the
        // dialect's handling.
        query.addBindValue(dialect.storable(text));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        // The newest id is the row just written.
        QVERIFY(query.exec(u"SELECT DataFrameChar FROM GetIndicatorData ORDER BY id DESC"_s) && query.next());
        QCOMPARE(query.value(0).toString(), stored);

        // dateText splits an eight-digit value into year, month and day with slashes. A
        // seven-digit value comes back with its year zero-padded to four places, as the second
        // compare shows.
        QVERIFY(query.exec(u"SELECT "_s + dialect.dateText(u"14030105"_s) + u", "_s + dialect.dateText(u"9990101"_s)));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), u"1403/01/05"_s);
        QCOMPARE(query.value(1).toString(), u"0999/01/01"_s);
    }

    // A row locked for a write, an insert told its key, the chains' lock: each runs
    // inside one write transaction.
    void writePiecesRun()
    {
        TestHome home;
        QVERIFY(home.prepare());
        QString error;
        QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        const Store::Dialect &dialect = Store::Dialect::of(db);
        QVariant key;
        // A Failure returned from the lambda comes back in ok, whose text is shown if the check
        // fails.
        const Result<void> ok = Store::inTransaction(db, [&]() -> Result<void> {
            QSqlQuery query(db);
            const auto failed = [&] { return Failure::io(query.lastError().text()); };
            // advisoryLock gives an empty text on an engine without such a lock, so it is run only
            // when given.
            const QString lock = dialect.advisoryLock(42);
            if (!lock.isEmpty() && !query.exec(lock))
                return failed();
            // returning() adds a clause that hands back the new key where the engine supports it.
            if (!query.exec(u"INSERT INTO tblkala (kalaCode, kalaname) VALUES (9, 'a')"_s + dialect.returning(u"kalaid"_s)))
                return failed();
            // Where the insert returns its key, it is read from the result row; otherwise the
            // driver's lastInsertId is used. Either way key must end valid.
            key = dialect.returnsInsertedKey() ? (query.next() ? query.value(0) : QVariant()) : query.lastInsertId();
            // The row just inserted is read back with the dialect's row lock added, inside the
            // same transaction, and must still hold its name.
            query.prepare(u"SELECT kalaname FROM tblkala WHERE kalaid = ?"_s + dialect.lockForUpdate());
            query.addBindValue(key);
            if (!query.exec() || !query.next())
                return failed();
            if (query.value(0).toString() != u"a"_s)
                return Failure::io(u"read back: "_s + query.value(0).toString());
            return {};
        });
        QVERIFY2(ok, qPrintable(ok ? QString() : ok.failure().text));
        QVERIFY(key.isValid());
    }
};

QTEST_GUILESS_MAIN(TstDialect)
#include "tst_dialect.moc"
