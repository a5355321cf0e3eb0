#include "core/store/schema.h"

#include "core/store/connection.h"
#include "core/store/dialect.h"

#include <QHash>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace Schema {
namespace {

using Migration = std::vector<QString>;

// PostgreSQL folds names written without quotes to lower case, so the schema is
// written without quotes and the screens' texts resolve however they spell a name.
using Store::Dialect;

// Replaces the types a statement is written with for SQLite by the server's.
QString adapt(const Dialect &d, QString sql)
{
    sql.replace(u"INTEGER PRIMARY KEY AUTOINCREMENT"_s, d.identity());
    sql.replace(u" BLOB"_s, u" "_s + d.blob());
    return sql;
}

// One row per ticket, with the names a list, a printout or a report shows; a later
// version adds the ticket columns it brings.
QString qrMainView(const Dialect &d, const QString &moreColumns = {})
{
    return uR"(CREATE VIEW QrMain AS SELECT
            m.id AS ID,
            m.Tarikh AS Tarikh,
            )"_s + d.dateText(u"m.Tarikh"_s) + uR"( AS StrTarikh,
            m.Khodroid AS pelak,
            (SELECT c.moshtariname FROM tblmoshtari c WHERE c.moshtariid = m.Moshtariid) AS MoshtariName,
            (SELECT k.kalaname FROM tblkala k WHERE k.kalaid = m.Kalaid) AS KalaName,
            m.Firstw AS Firstw,
            m.Secendw AS Secendw,
            CASE WHEN m.Firstw <> 0 AND m.Secendw <> 0 THEN abs(m.Firstw - m.Secendw) ELSE 0 END AS NetW,
            m.Khodroid AS Khodroid,
            m.Moshtariid AS Moshtariid,
            m.Kalaid AS Kalaid,
            m.Ranandeid AS Ranandeid,
            m.Mabdaid AS Mabdaid,
            m.Maghsadid AS Maghsadid,
            m.Khodrotypeid AS Khodrotypeid,
            m.Karbarid AS Karbarid,
            m.Khodroharf AS Khodroharf,
            m.Tarefe AS Tarefe,
            m.Datefw AS Datefw,
            m.Timefw AS Timefw,
            m.Datesw AS Datesw,
            m.Timesw AS Timesw,
            m.Compelet AS Compelet,)"_s
        + moreColumns + uR"(
            (SELECT r.RanandeName FROM tblRanande r WHERE r.Ranandeid = m.Ranandeid) AS RanandeName,
            (SELECT t.KhodroName FROM tblkhodrotype t WHERE t.KhodroID = m.Khodrotypeid) AS KhodroName,
            (SELECT o.MabdamaghsadName FROM tblmabdamaghsad o WHERE o.Mabdamaghsadid = m.Mabdaid) AS MabdaName,
            (SELECT d.MabdamaghsadName FROM tblmabdamaghsad d WHERE d.Mabdamaghsadid = m.Maghsadid) AS MaghsadName,
            (SELECT u.karbarname FROM tblkarbar u WHERE u.karbarid = m.Karbarid) AS KarbarName
            FROM tblMain m)"_s;
}

// The stored empty weights as the screens read them, and the triggers that let other
// tools write through the view.
QStringList fixWeightView(const Dialect &d, const QStringList &columns)
{
    const QString list = columns.join(u", "_s);
    QStringList news;
    QStringList sets;
    for (const QString &column : columns) {
        news.append(u"NEW."_s + column);
        sets.append(column + u" = NEW."_s + column);
    }
    // The server writes through a view of one table by itself.
    if (d.isServer())
        return {u"CREATE VIEW QrFixWeight AS SELECT id, %1 FROM tblFixWeight"_s.arg(list)};
    return {
        u"CREATE VIEW QrFixWeight AS SELECT id, %1 FROM tblFixWeight"_s.arg(list),
        u"CREATE TRIGGER QrFixWeight_insert INSTEAD OF INSERT ON QrFixWeight BEGIN "
        "INSERT INTO tblFixWeight (id, %1) VALUES (NEW.id, %2); END"_s.arg(list, news.join(u", "_s)),
        u"CREATE TRIGGER QrFixWeight_update INSTEAD OF UPDATE ON QrFixWeight BEGIN "
        "UPDATE tblFixWeight SET %1 WHERE id = OLD.id; END"_s.arg(sets.join(u", "_s)),
        u"CREATE TRIGGER QrFixWeight_delete INSTEAD OF DELETE ON QrFixWeight BEGIN "
        "DELETE FROM tblFixWeight WHERE id = OLD.id; END"_s,
    };
}

// Version 1 of db.mdb: every table, the two saved queries, lookup indexes and the
// rows a new database starts with. No user: the first start asks for one.
// Long: the first schema, every table, as one migration.
Migration businessV1(const Dialect &d)
{
    Migration m = {
        uR"(CREATE TABLE tblMain (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            Tarikh INTEGER DEFAULT 0,
            Kalaid INTEGER DEFAULT 0,
            Moshtariid INTEGER DEFAULT 0,
            Ranandeid INTEGER DEFAULT 0,
            Mabdaid INTEGER DEFAULT 0,
            Maghsadid INTEGER DEFAULT 0,
            Karbarid INTEGER DEFAULT 0,
            Khodroid INTEGER DEFAULT 0,
            Khodroharf TEXT DEFAULT '-',
            Khodrotypeid INTEGER DEFAULT 0,
            Tarefe NUMERIC DEFAULT 0,
            Firstw INTEGER DEFAULT 0,
            Datefw TEXT,
            Timefw TEXT,
            Secendw INTEGER DEFAULT 0,
            Datesw TEXT,
            Timesw TEXT,
            Compelet INTEGER DEFAULT 0))"_s,
        // Open-ticket recall by plate, date and state; plate search.
        u"CREATE INDEX tblMain_plate_date ON tblMain (Khodroid, Tarikh, Compelet)"_s,
        u"CREATE INDEX tblMain_date ON tblMain (Tarikh)"_s,
        u"CREATE INDEX tblMain_customer ON tblMain (Moshtariid)"_s,
        u"CREATE INDEX tblMain_goods ON tblMain (Kalaid)"_s,

        u"CREATE TABLE tblkala (kalaid INTEGER PRIMARY KEY AUTOINCREMENT, kalaCode INTEGER, kalaname TEXT, Ghaymat NUMERIC DEFAULT 0)"_s,
        u"CREATE TABLE tblmoshtari (moshtariid INTEGER PRIMARY KEY AUTOINCREMENT, moshtaricode INTEGER, moshtariname TEXT, Mobile NUMERIC)"_s,
        u"CREATE TABLE tblRanande (Ranandeid INTEGER PRIMARY KEY AUTOINCREMENT, RanandeCode INTEGER, RanandeName TEXT, Mobile NUMERIC)"_s,
        u"CREATE TABLE tblmabdamaghsad (Mabdamaghsadid INTEGER PRIMARY KEY AUTOINCREMENT, MabdamaghsadCode INTEGER, MabdamaghsadName TEXT)"_s,
        u"CREATE TABLE tblkhodrotype (KhodroID INTEGER PRIMARY KEY AUTOINCREMENT, KhodroCode INTEGER, KhodroName TEXT, TarefeTozin NUMERIC DEFAULT 0)"_s,
        u"CREATE INDEX tblkala_code ON tblkala (kalaCode)"_s,
        u"CREATE INDEX tblmoshtari_code ON tblmoshtari (moshtaricode)"_s,
        u"CREATE INDEX tblRanande_code ON tblRanande (RanandeCode)"_s,
        u"CREATE INDEX tblmabdamaghsad_code ON tblmabdamaghsad (MabdamaghsadCode)"_s,
        u"CREATE INDEX tblkhodrotype_code ON tblkhodrotype (KhodroCode)"_s,
        // Code 0 is the reserved "none" row a new ticket starts with.
        u"INSERT INTO tblkala (kalaCode, kalaname, Ghaymat) VALUES (0, '-', 0)"_s,
        u"INSERT INTO tblmoshtari (moshtaricode, moshtariname, Mobile) VALUES (0, '-', 0)"_s,
        u"INSERT INTO tblRanande (RanandeCode, RanandeName, Mobile) VALUES (0, '-', 0)"_s,
        u"INSERT INTO tblmabdamaghsad (MabdamaghsadCode, MabdamaghsadName) VALUES (0, '-')"_s,
        u"INSERT INTO tblkhodrotype (KhodroCode, KhodroName, TarefeTozin) VALUES (0, '-', 0)"_s,

        u"CREATE TABLE tblFixWeight (id INTEGER PRIMARY KEY AUTOINCREMENT, PelakID INTEGER, EmptyWeight INTEGER, EmptyDate TEXT, EmptyTime TEXT)"_s,
        u"CREATE INDEX tblFixWeight_plate ON tblFixWeight (PelakID)"_s,
        // The login keeps a user's key in a byte.
        uR"(CREATE TABLE tblkarbar (
            karbarid INTEGER PRIMARY KEY CHECK (karbarid BETWEEN 0 AND 255),
            karbarname TEXT,
            password TEXT,
            admin INTEGER DEFAULT 0,
            EnterWeight INTEGER DEFAULT 0,
            EditRecord INTEGER DEFAULT 0,
            DeleteRecord INTEGER DEFAULT 0,
            )"_s + d.word(u"Add"_s) + uR"( INTEGER DEFAULT 0,
            )"_s + d.word(u"Del"_s) + uR"( INTEGER DEFAULT 0,
            )"_s + d.word(u"Print"_s) + uR"( INTEGER DEFAULT 0))"_s,

        uR"(CREATE TABLE tblseting (
            id INTEGER PRIMARY KEY,
            CompanyName TEXT,
            CompanyDetail TEXT,
            ComPort TEXT,
            BaudRate TEXT,
            Parity TEXT,
            Databit TEXT,
            Stopbit TEXT,
            SW INTEGER,
            CN INTEGER,
            Sgn INTEGER,
            WIndicatorName TEXT,
            WIndicatorID INTEGER))"_s,
        // The first profile of a new Indicators.mdb: "+" and six digits, ended by CR.
        u"INSERT INTO tblseting (id, CompanyName, CompanyDetail, ComPort, BaudRate, Parity, Databit, Stopbit, SW, CN, Sgn, WIndicatorName, WIndicatorID) "
        "VALUES (1, '', '', '1', '9600', 'n', '8', '1', 2, 6, 13, 'نمايشگر عمومي (+ و شش رقم)', 1)"_s,

        u"CREATE TABLE tblreports (id INTEGER PRIMARY KEY AUTOINCREMENT, ReportName TEXT, RptName TEXT)"_s,
        u"INSERT INTO tblreports (ReportName, RptName) VALUES ('گزارش کلي قبض ها', 'RptAll.rpt')"_s,
        u"INSERT INTO tblreports (ReportName, RptName) VALUES ('گزارش به تفکيک مشتري', 'RptByCustomer.rpt')"_s,
        u"INSERT INTO tblreports (ReportName, RptName) VALUES ('گزارش به تفکيک کالا', 'RptByGoods.rpt')"_s,
        u"INSERT INTO tblreports (ReportName, RptName) VALUES ('گزارش روزانه', 'RptDaily.rpt')"_s,
        u"INSERT INTO tblreports (ReportName, RptName) VALUES ('گزارش قبض هاي باز', 'RptRivivevReport.rpt')"_s,

        qrMainView(d),
    };
    for (const QString &sql : fixWeightView(d, {u"PelakID"_s, u"EmptyWeight"_s, u"EmptyDate"_s, u"EmptyTime"_s}))
        m.push_back(sql);
    return m;
}

Migration indicatorsV1(const Dialect &d)
{
    return {
        u"CREATE TABLE TblIndicators (ID INTEGER PRIMARY KEY AUTOINCREMENT, FarsiIndicator TEXT, StartWeight INTEGER, CountNum INTEGER, Sign INTEGER, CountByte INTEGER)"_s,
        uR"(CREATE TABLE GetIndicatorData (id INTEGER PRIMARY KEY AUTOINCREMENT,
            DataFrameByte TEXT, DataFrameChar TEXT, PortSeting TEXT, )"_s + d.word(u"date"_s) + u" TEXT, "_s + d.word(u"time"_s) + u" TEXT)"_s,
        // "+001250" CR: the frame a new settings row is set up for (profile 1).
        u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte) VALUES ('نمايشگر عمومي (+ و شش رقم)', 2, 6, 13, 10)"_s,
        // "ST,GS,+0012345kg" CR LF: sign and seven digits at 7..14.
        u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte) VALUES ('نمايشگر با قالب ST,GS (پايان LF)', 7, 8, 10, 20)"_s,
        // STX, three status bytes, six weight digits, six tare digits, CR.
        u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte) VALUES ('نمايشگر با پروتکل پيوسته STX', 5, 6, 13, 19)"_s,
        // "+0001250" CR LF.
        u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte) VALUES ('نمايشگر با علامت و هفت رقم (پايان LF)', 2, 7, 10, 12)"_s,
    };
}

// Version 2: the reader's minimum frame length and reversal flag follow the active
// profile, copied beside SW, CN and Sgn.
Migration businessV2(const Dialect &)
{
    return {
        u"ALTER TABLE tblseting ADD COLUMN CountByte INTEGER DEFAULT 0"_s,
        u"ALTER TABLE tblseting ADD COLUMN Reverse INTEGER DEFAULT 0"_s,
        u"UPDATE tblseting SET CountByte = 10 WHERE WIndicatorID = 1 AND SW = 2 AND CN = 6 AND Sgn = 13"_s,
    };
}

// Version 2: profiles can ask for the frame to be reversed (21) before the weight is cut.
Migration indicatorsV2(const Dialect &)
{
    return {
        u"ALTER TABLE TblIndicators ADD COLUMN Reverse INTEGER DEFAULT 0"_s,
        // "=" then the weight's digits low-order first: "=0521000" is 1250. The "=" of
        // the next frame ends this one, so the reversed buffer reads "=0001250".
        u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse) "
        "VALUES ('نمايشگر با قالب = و ارقام وارونه', 2, 7, 61, 10, 21)"_s,
    };
}

// Version 3: profiles carry the names their users know them by, and the library
// gains the formats below. Only continuous outputs whose weight stands at a fixed
// place of every frame and whose end character never appears inside a frame:
// a frame with a checksum that can equal the end character (Toledo with its
// checksum byte) would shift every later frame, so it is not offered. Rows a user
// renamed keep their names.
Migration indicatorsV3(const Dialect &)
{
    return {
        // Toledo standard continuous output without checksum: STX, status words A, B
        // and C, six weight digits, six tare digits, CR. The sign is a bit of status
        // word B, so a weight below zero reads as its size.
        u"UPDATE TblIndicators SET FarsiIndicator = 'تولدو - خروجي پيوسته استاندارد (STX ... CR)' "
        "WHERE ID = 3 AND FarsiIndicator = 'نمايشگر با پروتکل پيوسته STX'"_s,
        // XK3190-A9 continuous output: frames of seven characters, the displayed
        // digits lowest first, separated by "=" ("0521000=" is 1250).
        u"UPDATE TblIndicators SET FarsiIndicator = 'XK3190-A9 - خروجي پيوسته (= و ارقام وارونه)' "
        "WHERE ID = 5 AND FarsiIndicator = 'نمايشگر با قالب = و ارقام وارونه'"_s,
        // "ST,GS,+0012345kg" CR LF: stability and gross/net headers, the weight with
        // its sign in eight characters, the unit.
        u"UPDATE TblIndicators SET FarsiIndicator = 'قالب عمومي ST,GS,+0000000kg (پايان CR LF)' "
        "WHERE ID = 2 AND FarsiIndicator = 'نمايشگر با قالب ST,GS (پايان LF)'"_s,
        // XK3190-A12 / A12E continuous output: STX, sign, six weight digits, the
        // decimal point's place (0 for whole kilograms), the XOR check as two
        // printable characters, ETX. Nothing inside a frame can be ETX.
        u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse) "
        "VALUES ('XK3190-A12 / A12E - خروجي پيوسته (STX ... ETX)', 2, 7, 3, 12, 0)"_s,
    };
}

// Version 3: how each weight came onto a ticket or an empty-weight row (0 read from
// the scale while stable, 1 read while moving, 2 typed by hand). Rows from before
// carry 0: they were taken the only way there was.
Migration businessV3(const Dialect &d)
{
    Migration m = {
        u"ALTER TABLE tblMain ADD COLUMN FirstwTaken INTEGER DEFAULT 0"_s,
        u"ALTER TABLE tblMain ADD COLUMN SecendwTaken INTEGER DEFAULT 0"_s,
        u"ALTER TABLE tblFixWeight ADD COLUMN EmptyTaken INTEGER DEFAULT 0"_s,
        u"DROP VIEW QrMain"_s,
        qrMainView(d, u"\n            m.FirstwTaken AS FirstwTaken,\n            m.SecendwTaken AS SecendwTaken,"_s),
        u"DROP VIEW QrFixWeight"_s, // its triggers go with it
    };
    for (const QString &sql :
         fixWeightView(d, {u"PelakID"_s, u"EmptyWeight"_s, u"EmptyDate"_s, u"EmptyTime"_s, u"EmptyTaken"_s}))
        m.push_back(sql);
    return m;
}

// Names and values of the profiles version 4 of Indicators.mdb corrects, as shipped
// before it and after it. The settings row holds a copy of the chosen profile, so
// both databases correct the same rows.
namespace shipped {

const QString plus6 = u"'نمايشگر عمومي (+ و شش رقم)'"_s;
const QString toledoV1 = u"'نمايشگر با پروتکل پيوسته STX'"_s;
const QString toledoV3 = u"'تولدو - خروجي پيوسته استاندارد (STX ... CR)'"_s;
const QString toledo = u"'تولدو - خروجي پيوسته استاندارد (STX ... CR، با يا بدون checksum، وزن بدون مميز)'"_s;
const QString plus7 = u"'نمايشگر با علامت و هفت رقم (پايان LF)'"_s;
const QString reversedV1 = u"'نمايشگر با قالب = و ارقام وارونه'"_s;
const QString reversedV3 = u"'XK3190-A9 - خروجي پيوسته (= و ارقام وارونه)'"_s;
const QString reversed = u"'XK3190-A26 - خروجي پيوسته قالب 1 (= ، ارقام وارونه و علامت)'"_s;
const QString stxEtxV3 = u"'XK3190-A12 / A12E - خروجي پيوسته (STX ... ETX)'"_s;
const QString stxEtx = u"'XK3190-A9+ / A1+ / DS1 - خروجي پيوسته (STX ... ETX، وزن بدون مميز)'"_s;

} // namespace shipped

// Version 4: the settings row's copy of a corrected profile is corrected with it,
// as long as it still holds the old shipped values. A copy made before version 2
// has CountByte 0, which version 2 set only for profile 1.
Migration businessV4(const Dialect &)
{
    using namespace shipped;
    const auto renamed = [](const QString &to, const QString &from1, const QString &from2) {
        return u"WIndicatorName = CASE WHEN WIndicatorName IN (%2, %3) THEN %1 ELSE WIndicatorName END"_s.arg(
            to, from1, from2);
    };
    return {
        u"ALTER TABLE tblseting ADD COLUMN StartCode INTEGER DEFAULT 0"_s,
        u"ALTER TABLE tblseting ADD COLUMN SignByte INTEGER DEFAULT 0"_s,
        u"ALTER TABLE tblseting ADD COLUMN SignMask INTEGER DEFAULT 0"_s,
        u"UPDATE tblseting SET SW = 1, CN = 7 "
        "WHERE WIndicatorID = 1 AND SW = 2 AND CN = 6 AND Sgn = 13 AND CountByte = 10 AND Reverse = 0"_s,
        u"UPDATE tblseting SET CountByte = 19, StartCode = 2, SignByte = 3, SignMask = 2, %1 "
        "WHERE WIndicatorID = 3 AND SW = 5 AND CN = 6 AND Sgn = 13 AND CountByte IN (0, 19) AND Reverse = 0"_s.arg(
            renamed(toledo, toledoV1, toledoV3)),
        u"UPDATE tblseting SET SW = 1, CN = 8, CountByte = 12 "
        "WHERE WIndicatorID = 4 AND SW = 2 AND CN = 7 AND Sgn = 10 AND CountByte IN (0, 12) AND Reverse = 0"_s,
        u"UPDATE tblseting SET CN = 8, CountByte = 11, %1 "
        "WHERE WIndicatorID = 5 AND SW = 2 AND CN = 7 AND Sgn = 61 AND CountByte IN (0, 10) AND Reverse = 21"_s.arg(
            renamed(reversed, reversedV1, reversedV3)),
        u"UPDATE tblseting SET CountByte = 14, WIndicatorName = %1 "
        "WHERE WIndicatorName = %2 AND SW = 2 AND CN = 7 AND Sgn = 3 AND CountByte = 12 AND Reverse = 0"_s.arg(
            stxEtx, stxEtxV3),
    };
}

// Version 4: profiles read what their names say, checked against the indicators'
// published continuous outputs, and a profile can anchor its frame on an opening
// character and take the sign from a status bit. Only rows that still hold every
// value they were shipped with are corrected; a row a user changed is theirs.
Migration indicatorsV4(const Dialect &)
{
    using namespace shipped;
    return {
        u"ALTER TABLE TblIndicators ADD COLUMN StartCode INTEGER DEFAULT 0"_s,
        u"ALTER TABLE TblIndicators ADD COLUMN SignByte INTEGER DEFAULT 0"_s,
        u"ALTER TABLE TblIndicators ADD COLUMN SignMask INTEGER DEFAULT 0"_s,
        // The sign is the frame's first character: "-000020" CR read as 20 before.
        u"UPDATE TblIndicators SET StartWeight = 1, CountNum = 7 WHERE ID = 1 AND FarsiIndicator = %1 "
        "AND StartWeight = 2 AND CountNum = 6 AND Sign = 13 AND CountByte = 10 AND Reverse = 0"_s.arg(plus6),
        // Toledo: bit 1 of status word B (position 3) is the sign. With the checksum
        // on, its byte follows CR and would open the next frame; anchored on STX,
        // the positions hold whether it is sent or not, and a checksum equal to CR
        // ends a frame too short to read.
        u"UPDATE TblIndicators SET FarsiIndicator = %1, StartCode = 2, SignByte = 3, SignMask = 2 "
        "WHERE ID = 3 AND FarsiIndicator = %2 AND StartWeight = 5 AND CountNum = 6 AND Sign = 13 "
        "AND CountByte = 19 AND Reverse = 0"_s.arg(toledo, toledoV3),
        // "+0001250" CR LF: the sign is the first character.
        u"UPDATE TblIndicators SET StartWeight = 1, CountNum = 8 WHERE ID = 4 AND FarsiIndicator = %1 "
        "AND StartWeight = 2 AND CountNum = 7 AND Sign = 10 AND CountByte = 12 AND Reverse = 0"_s.arg(plus7),
        // "=", the display's seven characters lowest first, then "0" or "-": reversed,
        // "=" then sign and seven characters. Seven read the sign and the six highest,
        // a tenth of the weight, and a frame of 9 needs 11 to drop the part of one a
        // port opens into. The XK3190-A9 sends STX ... ETX frames instead.
        u"UPDATE TblIndicators SET FarsiIndicator = %1, CountNum = 8, CountByte = 11 "
        "WHERE ID = 5 AND FarsiIndicator = %2 AND StartWeight = 2 AND CountNum = 7 AND Sign = 61 "
        "AND CountByte = 10 AND Reverse = 21"_s.arg(reversed, reversedV3),
        // STX ... ETX is the continuous output of the XK3190-A9+, A1+ and DS1; the
        // A12 and A12E send "WG" frames. A frame is 12 characters: 10 let a port
        // opened just after an STX read "+0382400" as the weight. Version 3 inserted
        // this row, so its number depends on the rows before it.
        u"UPDATE TblIndicators SET FarsiIndicator = %1, CountByte = 14 WHERE FarsiIndicator = %2 "
        "AND StartWeight = 2 AND CountNum = 7 AND Sign = 3 AND CountByte = 12 AND Reverse = 0"_s.arg(stxEtx, stxEtxV3),
        // XK3190-A12 / A12E: "W", "G" or "N", seven characters of the display (a
        // leading "-" below zero, a blank when there is no decimal point), "kg", the
        // check as two hex characters, CR LF. 15 characters.
        u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse) "
        "VALUES ('XK3190-A12 / A12E - خروجي پيوسته (WG ... kg، پايان CR LF)', 3, 7, 10, 17, 0)"_s,
        // Toledo short: STX, status words A, B and C, six weight digits, CR, and the
        // checksum if it is on.
        u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse, StartCode, SignByte, SignMask) "
        "VALUES ('تولدو - خروجي پيوسته کوتاه بدون تاره (STX ... CR، با يا بدون checksum، وزن بدون مميز)', 5, 6, 13, 13, 0, 2, 3, 2)"_s,
        // The ST,GS format with CR alone as its terminator.
        u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse) "
        "VALUES ('قالب عمومي ST,GS,+0000000kg (پايان CR بدون LF)', 7, 8, 13, 19, 0)"_s,
        // XK3190-A26 format 2: "=", "0" or "-", the display's seven characters
        // highest first; the next frame's "=" ends this one.
        u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse) "
        "VALUES ('XK3190-A26 - خروجي پيوسته قالب 2 (= ، علامت و ارقام)', 1, 8, 61, 11, 0)"_s,
    };
}

// Version 5: the sealed weighing log, the audit trail and the ticket's print count.
// Neither log is ever changed: a row is only added, and the triggers refuse the rest
// from the program and from any tool that keeps them.
Migration businessV5(const Dialect &d)
{
    const QString sealedColumns = uR"(
            AtUtc TEXT NOT NULL,
            ShamsiDate TEXT,
            ShamsiTime TEXT,
            UserId INTEGER,
            UserName TEXT,
            Station TEXT,)"_s;
    Migration m = {
        uR"(CREATE TABLE tblWeighLog (
            Seq INTEGER PRIMARY KEY,)"_s + sealedColumns + uR"(
            Serial INTEGER DEFAULT 0,
            EmptyId INTEGER DEFAULT 0,
            Weighing INTEGER NOT NULL,
            Plate INTEGER DEFAULT 0,
            Weight NUMERIC,
            Taken INTEGER,
            Profile TEXT,
            Frame BLOB,
            Remark TEXT,
            PrevMac TEXT,
            Mac TEXT NOT NULL))"_s,
        u"CREATE INDEX tblWeighLog_ticket ON tblWeighLog (Serial, Weighing, Seq)"_s,
        u"CREATE INDEX tblWeighLog_empty ON tblWeighLog (EmptyId, Seq) WHERE Weighing = 3"_s,
        uR"(CREATE TABLE tblAudit (
            Seq INTEGER PRIMARY KEY,)"_s + sealedColumns + uR"(
            TableName TEXT NOT NULL,
            RowKey TEXT,
            Serial INTEGER DEFAULT 0,
            Change TEXT NOT NULL,
            Detail TEXT,
            PrevMac TEXT,
            Mac TEXT NOT NULL))"_s,
        u"CREATE INDEX tblAudit_ticket ON tblAudit (Serial, Seq)"_s,
        u"CREATE INDEX tblAudit_date ON tblAudit (ShamsiDate)"_s,
        u"CREATE INDEX tblWeighLog_date ON tblWeighLog (ShamsiDate)"_s,
        u"ALTER TABLE tblMain ADD COLUMN PrintCount INTEGER DEFAULT 0"_s,
        u"DROP VIEW QrMain"_s,
        qrMainView(d, u"\n            m.FirstwTaken AS FirstwTaken,\n            m.SecendwTaken AS SecendwTaken,"
                   "\n            m.PrintCount AS PrintCount,"_s),
    };
    if (d.isServer()) {
        m.push_back(uR"(CREATE FUNCTION wb_refuse() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN RAISE EXCEPTION '%', TG_ARGV[0]; END $$)"_s);
    }
    for (const char16_t *table : {u"tblWeighLog", u"tblAudit"}) {
        const QString name = QString::fromUtf16(table);
        if (d.isServer()) {
            m.push_back(u"CREATE TRIGGER %1_keep BEFORE UPDATE ON %1 FOR EACH ROW EXECUTE FUNCTION wb_refuse('%1 rows are never changed')"_s.arg(name));
            m.push_back(u"CREATE TRIGGER %1_stay BEFORE DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION wb_refuse('%1 rows are never removed')"_s.arg(name));
            m.push_back(u"CREATE TRIGGER %1_whole BEFORE TRUNCATE ON %1 FOR EACH STATEMENT EXECUTE FUNCTION wb_refuse('%1 rows are never removed')"_s.arg(name));
            continue;
        }
        m.push_back(u"CREATE TRIGGER %1_keep BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, '%1 rows are never changed'); END"_s.arg(name));
        m.push_back(u"CREATE TRIGGER %1_stay BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, '%1 rows are never removed'); END"_s.arg(name));
    }
    return m;
}

// Version 6: the ticket view looks its names up row by row instead of joining, so
// a count or a page of the list reads only the tickets it needs (the engine drops
// unused lookups but never a join). The rows it gives are the same.
Migration businessV6(const Dialect &d)
{
    return {
        u"DROP VIEW QrMain"_s,
        qrMainView(d, u"\n            m.FirstwTaken AS FirstwTaken,\n            m.SecendwTaken AS SecendwTaken,"
                   "\n            m.PrintCount AS PrintCount,"_s),
    };
}

// A step that may fail on data an earlier program let in (codes shared by mistake):
// the rules of the core still hold there, only the engine's own guard is missing.
const QString ifPossible = u"-- if possible\n"_s;

// Version 7: several stations on one database. Each keeps its port, line settings
// and indicator profile in a row of its own (the settings row holds the company's
// details and the values a station without a row starts from), and the engine
// refuses a code, a plate or a user key that two stations take at the same moment.
Migration businessV7(const Dialect &d)
{
    Migration m = {
        uR"(CREATE TABLE tblStation (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            Station TEXT NOT NULL UNIQUE,
            ComPort TEXT,
            BaudRate TEXT,
            Parity TEXT,
            Databit TEXT,
            Stopbit TEXT,
            SW INTEGER,
            CN INTEGER,
            Sgn INTEGER,
            WIndicatorName TEXT,
            WIndicatorID INTEGER,
            CountByte INTEGER DEFAULT 0,
            Reverse INTEGER DEFAULT 0,
            StartCode INTEGER DEFAULT 0,
            SignByte INTEGER DEFAULT 0,
            SignMask INTEGER DEFAULT 0))"_s,
    };
    const std::pair<const char16_t *, const char16_t *> codes[] = {
        {u"tblkala", u"kalaCode"},           {u"tblmoshtari", u"moshtaricode"},
        {u"tblRanande", u"RanandeCode"},     {u"tblmabdamaghsad", u"MabdamaghsadCode"},
        {u"tblkhodrotype", u"KhodroCode"},   {u"tblFixWeight", u"PelakID"},
    };
    for (const auto &[table, column] : codes) {
        m.push_back(ifPossible + u"CREATE UNIQUE INDEX %1_once ON %1 (%2)"_s.arg(QString::fromUtf16(table),
                                                                                  QString::fromUtf16(column)));
    }
    if (d.isServer()) {
        // Every station's list hears of a ticket written anywhere, by whatever wrote it.
        m.push_back(uR"(CREATE FUNCTION wb_tickets_changed() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN PERFORM pg_notify('wb_tickets', ''); RETURN NULL; END $$)"_s);
        m.push_back(u"CREATE TRIGGER tblMain_heard AFTER INSERT OR UPDATE OR DELETE ON tblMain "
                    "FOR EACH STATEMENT EXECUTE FUNCTION wb_tickets_changed()"_s);
    }
    return m;
}

// Version 8: the letter is part of a plate. Stored empty weights keep theirs ("-"
// for the rows from before, which serve any letter until edited), a plate is one
// stored weight per digits and letter, and the weighing log keeps the letter of
// the rows it adds from now on (the rows before hold none and are sealed without).
Migration businessV8(const Dialect &d)
{
    Migration m = {
        u"ALTER TABLE tblFixWeight ADD COLUMN PelakHarf TEXT DEFAULT '-'"_s,
        u"UPDATE tblFixWeight SET PelakHarf = '-' WHERE PelakHarf IS NULL OR PelakHarf = ''"_s,
        u"DROP INDEX IF EXISTS tblFixWeight_once"_s,
        ifPossible + u"CREATE UNIQUE INDEX tblFixWeight_once ON tblFixWeight (PelakID, PelakHarf)"_s,
        u"DROP VIEW QrFixWeight"_s, // its triggers go with it
        u"ALTER TABLE tblWeighLog ADD COLUMN PlateLetter TEXT"_s,
    };
    for (const QString &sql : fixWeightView(
             d, {u"PelakID"_s, u"EmptyWeight"_s, u"EmptyDate"_s, u"EmptyTime"_s, u"EmptyTaken"_s, u"PelakHarf"_s}))
        m.push_back(sql);
    return m;
}

// Version 9: each log and trail row a write to a ticket or a stored empty weight
// adds seals the digest of the whole row after it; the rows before hold none. The
// trail is looked up by row for the empty weights' check.
Migration businessV9(const Dialect &)
{
    return {
        u"ALTER TABLE tblWeighLog ADD COLUMN RowDigest TEXT"_s,
        u"ALTER TABLE tblAudit ADD COLUMN RowDigest TEXT"_s,
        u"CREATE INDEX tblAudit_row ON tblAudit (TableName, RowKey, Seq)"_s,
    };
}

std::vector<Migration> migrations(Kind kind, const Dialect &d = Dialect::file())
{
    std::vector<Migration> steps;
    if (kind == Kind::Business)
        steps = {businessV1(d), businessV2(d), businessV3(d), businessV4(d), businessV5(d), businessV6(d), businessV7(d),
                 businessV8(d), businessV9(d)};
    else
        steps = {indicatorsV1(d), indicatorsV2(d), indicatorsV3(d), indicatorsV4(d)};
    for (Migration &step : steps) {
        for (QString &sql : step)
            sql = adapt(d, sql);
    }
    return steps;
}

} // namespace

int latestVersion(Kind kind)
{
    return int(migrations(kind).size());
}

int storedVersion(QSqlDatabase &db, Kind kind)
{
    const QString table = Dialect::of(db).versionTable(kind);
    if (!db.tables().contains(table, Qt::CaseInsensitive))
        return 0;
    QSqlQuery query(db);
    if (query.exec(u"SELECT version FROM "_s + table) && query.next())
        return query.value(0).toInt();
    return 0;
}

Result<void> migrate(QSqlDatabase &db, Kind kind, int target)
{
    const Dialect &dialect = Dialect::of(db);
    const QString table = dialect.versionTable(kind);
    const int from = storedVersion(db, kind);
    auto steps = migrations(kind, dialect);
    if (target >= 0 && target < int(steps.size()))
        steps.resize(std::max(target, from));
    if (from > int(steps.size()))
        return Failure::refused(u"The database was made by a newer version of the program (schema %1)."_s.arg(from));
    if (from == int(steps.size()))
        return {};
    return Store::inTransaction(db, [&]() -> Result<void> {
        QSqlQuery query(db);
        QString error;
        auto run = [&](const QString &sql) {
            if (query.exec(sql))
                return true;
            error = query.lastError().text() + u" — "_s + sql.left(80);
            return false;
        };
        // A failed statement ends a server's transaction unless a savepoint takes it back.
        auto tryRun = [&](const QString &sql) {
            if (!run(u"SAVEPOINT maybe"_s))
                return false;
            if (query.exec(sql))
                return run(u"RELEASE SAVEPOINT maybe"_s);
            qWarning("Schema step left out: %s (%s)", qPrintable(sql.section(u'\n', 1)),
                     qPrintable(query.lastError().text()));
            return run(u"ROLLBACK TO SAVEPOINT maybe"_s) && run(u"RELEASE SAVEPOINT maybe"_s);
        };
        bool ok = from > 0 || run(u"CREATE TABLE "_s + table + u" (version INTEGER NOT NULL)"_s);
        ok = ok && (from > 0 || run(u"INSERT INTO "_s + table + u" (version) VALUES (0)"_s));
        for (int v = from; ok && v < int(steps.size()); ++v) {
            for (const QString &sql : steps[v]) {
                if (!(ok = sql.startsWith(ifPossible) ? tryRun(sql) : run(sql)))
                    break;
            }
        }
        if (ok && run(u"UPDATE "_s + table + u" SET version = "_s + QString::number(steps.size())))
            return {};
        return Failure::io(error);
    });
}

namespace {

// The schema made once in memory, where the names keep their letters.
struct Catalogue
{
    QHash<QString, QString> spelled; // "table.column" in lower case -> as written
    QHash<QString, QString> keys;    // table in lower case -> its one-column primary key
};

const Catalogue &catalogue()
{
    static const Catalogue made = [] {
        Catalogue c;
        const QString connection = u"wb:spelling"_s;
        for (const Kind kind : {Kind::Business, Kind::Indicators}) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(Dialect::file().driverName(), connection);
                db.setDatabaseName(u":memory:"_s);
                Result<void> migrated = db.open() ? migrate(db, kind) : Failure::io(db.lastError().text());
                if (migrated) {
                    for (const QString &name : db.tables(QSql::AllTables)) {
                        const QSqlRecord record = db.record(name);
                        for (int i = 0; i < record.count(); ++i)
                            c.spelled.insert(name.toLower() + u'.' + record.fieldName(i).toLower(), record.fieldName(i));
                        const QSqlIndex primary = db.primaryIndex(name);
                        if (primary.count() == 1)
                            c.keys.insert(name.toLower(), primary.fieldName(0));
                    }
                } else {
                    qWarning("Schema names: %s", qPrintable(migrated.failure().text));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(connection);
        }
        return c;
    }();
    return made;
}

} // namespace

QString spelling(const QString &table, const QString &column)
{
    return catalogue().spelled.value(table.toLower() + u'.' + column.toLower(), column);
}

QString keyOf(const QString &table)
{
    return catalogue().keys.value(table.toLower());
}

QString writableTableOf(const QString &source)
{
    if (source.compare(u"QrFixWeight", Qt::CaseInsensitive) == 0)
        return u"tblFixWeight"_s;
    return source;
}

std::optional<std::pair<int, int>> keyRangeOf(const QString &table)
{
    if (table.compare(u"tblkarbar", Qt::CaseInsensitive) == 0)
        return std::pair{1, 255};
    return std::nullopt;
}

QString noFreeKeyMessage()
{
    return u"Every user number from 1 to 255 is in use; delete a user before adding another."_s;
}

} // namespace Schema
