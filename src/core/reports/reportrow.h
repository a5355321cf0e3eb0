#pragma once

#include "core/store/journal.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <tuple>
#include <utility>

namespace ReportParts {

// The column of that name in any case, or an empty text.
QString columnIn(const QStringList &columns, const QString &name);
// A name quoted for SQL.
QString quoted(QString name);
// 1234567 as "1,234,567"; a fraction with two places.
QString groupedNumber(double value);
// The sums of these columns over the rows, plain, grouped and in tonnes.
QVariantMap totalsOf(const QList<QVariantMap> &rows, const QStringList &columns);
QVariantMap totalsFrom(const QList<double> &sums, const QStringList &columns);
// A text as HTML shows it, with numeric references only.
QString escapedHtml(const QString &s);

// A QrMain row's values by name, as the templates see them: the columns as text,
// then the names the engine adds. A later name of the same spelling replaces an
// earlier one, as it would in a map.
class RowReader
{
public:
    RowReader(const QSqlRecord &record, const QStringList &columns);

    // Reads only the columns behind these values (and those the added names come
    // from): converting every column of every row is most of the reading time.
    void readOnly(const QList<int> &needed)
    {
        QSet<int> keep(needed.cbegin(), needed.cend());
        for (const auto &[from, to, field] : m_weights)
            keep << from;
        for (const auto &[from, to] : m_taken)
            keep << from;
        keep << m_shamsi.first << m_complete << m_id << m_letter << m_ticket;
        m_read.clear();
        for (int i = 0; i < m_fields.size(); ++i) {
            if (keep.contains(m_fields[i]))
                m_read << i;
        }
    }

    // The position of a text value, or -1.
    int indexOf(const QString &name) const { return m_index.value(name, -1); }
    // The query column behind a text value, or -1.
    int fieldOf(int slot) const { return slot < 0 ? -1 : int(m_fields.indexOf(slot)); }
    // The names of the columns read, in the record's order.
    QStringList fieldsRead(const QSqlRecord &record) const
    {
        QStringList names;
        for (const int i : m_read)
            names << record.fieldName(i);
        return names;
    }
    bool hasOpen() const { return m_hasOpen; }

    // The row the query stands on, as the n-th of the report.
    void read(const QSqlQuery &query, qsizetype n, QStringList *values, bool *isOpen) const;

    // The names the weighing log gives a ticket: the log numbers of its weighings
    // and the check code of the second.
    static const QStringList &sealNames()
    {
        static const QStringList names = {QStringLiteral("LogFirst"), QStringLiteral("LogSecond"), QStringLiteral("CheckCode")};
        return names;
    }
    qint64 ticketOf(const QStringList &values) const { return m_ticket < 0 ? 0 : values.at(m_ticket).toLongLong(); }
    void placeSeal(QStringList *values, const Journal::TicketSeal &seal) const
    {
        auto number = [](qint64 seq) { return seq > 0 ? QString::number(seq) : QString(); };
        (*values)[m_seal[0]] = number(seal.firstSeq);
        (*values)[m_seal[1]] = number(seal.secondSeq);
        (*values)[m_seal[2]] = seal.checkCode;
    }

    // The row by name, with only the names in `used`.
    QVariantMap map(const QStringList &values, bool isOpen, const QSet<QString> &used) const
    {
        QVariantMap row;
        for (auto it = m_index.cbegin(); it != m_index.cend(); ++it) {
            if (used.contains(it.key()))
                row.insert(it.key(), values.at(it.value()));
        }
        if (m_hasOpen)
            row[QStringLiteral("isOpen")] = isOpen;
        return row;
    }

private:
    int slot(const QString &name)
    {
        const auto found = m_index.constFind(name);
        if (found != m_index.cend())
            return *found;
        m_names << name;
        m_index.insert(name, int(m_names.size() - 1));
        return int(m_names.size() - 1);
    }

    QStringList m_names;
    QHash<QString, int> m_index;
    QList<int> m_fields, m_read;
    int m_n = -1;
    QList<std::tuple<int, int, int>> m_weights; // value slot, formatted slot, query column
    std::pair<int, int> m_shamsi{-1, -1};
    int m_complete = -1, m_id = -1, m_letter = -1;
    QList<int> m_plate;
    QList<std::pair<int, int>> m_taken; // how-taken slot, mark slot
    int m_ticket = -1;
    QList<int> m_seal;
    bool m_hasOpen = false;
    mutable int m_lastDay = 0;
    mutable QString m_lastDayText;
};

} // namespace ReportParts
