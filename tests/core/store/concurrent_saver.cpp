// One station of the concurrency test: saves new tickets and, between them, tries
// to complete open tickets another station may complete at the same moment. Every
// open ticket is read before any is written, so two savers always race on it.
// Prints "won ID" or "told ID" per open ticket, then "saved N".
#include "core/config/apppaths.h"
#include "core/station/startup.h"
#include "core/store/recordset.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTextStream>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        QTextStream(stderr) << "usage: concurrent_saver HOME COUNT FIRST_PLATE [OPEN_ID...]\n";
        return 2;
    }
    AppPaths::setHome(args.at(1));
    const int count = args.at(2).toInt();
    const qint64 firstPlate = args.at(3).toLongLong();
    if (const auto prepared = Startup::prepareDatabases(); !prepared) {
        QTextStream(stderr) << prepared.failure().text << '\n';
        return 2;
    }
    const QString db = Startup::businessConnection();
    QTextStream out(stdout);

    std::vector<std::unique_ptr<RecordSet>> open;
    for (int i = 4; i < args.size(); ++i) {
        auto ticket = std::make_unique<RecordSet>();
        if (!ticket->open(db, SqlText("select * from tblMain where id = ", args.at(i).toLongLong())) || !ticket->hasCurrent()) {
            QTextStream(stderr) << "cannot read ticket " << args.at(i) << '\n';
            return 2;
        }
        open.push_back(std::move(ticket));
    }

    // Ready: wait until every station has read its open tickets.
    out << "ready" << Qt::endl;
    while (!QFile::exists(args.at(1) + u"/go"_s))
        QThread::msleep(20);

    int saved = 0;
    for (int n = 0; n < count; ++n) {
        RecordSet ticket;
        if (!ticket.open(db, SqlText("select * from tblMain where id = 0")))
            return 3;
        ticket.addNew();
        const bool set = ticket.setValue(u"Khodroid", firstPlate + n) && ticket.setValue(u"Firstw", 30000 + n)
            && ticket.setValue(u"Datefw", u"1405/09/22"_s) && ticket.setValue(u"Timefw", u"08:10:00"_s)
            && ticket.setValue(u"Tarikh", 14050922);
        if (!set || !ticket.update({{"+030000\r", u"profile 1"_s}, {}, {}})) {
            QTextStream(stderr) << "save failed: " << ticket.errorString() << '\n';
            return 3;
        }
        ++saved;
        if (n % 10 == 0 && !open.empty()) {
            std::unique_ptr<RecordSet> mine = std::move(open.back());
            open.pop_back();
            const QString id = mine->text(u"id");
            const bool done = mine->setValue(u"Secendw", 12000 + n) && mine->setValue(u"Datesw", u"1405/09/22"_s)
                && mine->setValue(u"Timesw", u"09:40:00"_s) && mine->setValue(u"Compelet", 1) && mine->update();
            if (done)
                out << "won " << id << Qt::endl;
            else if (mine->failure() == RecordSet::Failure::Changed)
                out << "told " << id << Qt::endl;
            else {
                QTextStream(stderr) << "completion failed: " << mine->errorString() << '\n';
                return 3;
            }
        }
    }
    out << "saved " << saved << Qt::endl;
    return 0;
}
