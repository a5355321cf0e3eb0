// A report request's record selection formula, read into a WHERE clause that a real
// engine must accept with its numbers bound: never SQL of the formula's making.
#include "fuzzsupport.h"

#include "core/reports/selectionformula.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Column names passed to SelectionFormula::toWhere; each matches, ignoring case, a column of the
// QrMain table created in LLVMFuzzerInitialize, so a clause naming them can be prepared against
// it.
const QStringList columns{u"ID"_s,         u"Tarikh"_s,    u"Khodroid"_s, u"Kalaid"_s,   u"Moshtariid"_s,
                          u"Ranandeid"_s,  u"Mabdaid"_s,   u"Maghsadid"_s, u"Compelet"_s};

} // namespace

// Opens one in-memory SQLite database as the default connection, once for the whole run, and
// aborts if it cannot be opened or QrMain cannot be created.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::start(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s);
    db.setDatabaseName(u":memory:"_s);
    QSqlQuery query(db);
    if (!db.open() || !query.exec(u"CREATE TABLE QrMain (\"id\", \"tarikh\", \"khodroid\", \"kalaid\", \"moshtariid\", "
                                  "\"ranandeid\", \"mabdaid\", \"maghsadid\", \"compelet\")"_s))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString formula = QString::fromUtf8(Fuzz::bytes(data, size));
    const auto where = SelectionFormula::toWhere(formula, columns);
    if (!where) {
        Fuzz::require(!where.failure().text.isEmpty(), "a refused formula says why");
        return 0;
    }
    // Each ? must have exactly one bound value: a clause with two ? marks needs two values, bound
    // in the order toWhere returned them.
    Fuzz::require(where->clause.count(u'?') == where->values.size(), "one bound number per place");
    Fuzz::require(where->clause.isEmpty() == where->values.isEmpty(), "an empty formula selects everything");
    if (where->clause.isEmpty())
        return 0;
    // With no name, QSqlDatabase::database() returns the default connection opened in
    // LLVMFuzzerInitialize.
    QSqlQuery query(QSqlDatabase::database());
    // Prepare checks that the clause parses against QrMain, and exec below checks that it runs
    // with the values bound by position.
    Fuzz::require(query.prepare(u"SELECT count(*) FROM QrMain WHERE "_s + where->clause), "the engine reads the clause");
    for (const QVariant &value : where->values)
        query.addBindValue(value);
    Fuzz::require(query.exec(), "the clause runs with its numbers");
    return 0;
}
