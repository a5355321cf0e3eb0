/*
 * Wraps the ticket list unchanged, but colours a row and gives it a tooltip when its ticket has a
 * finding. setReport folds a report into m_findings, with one joined text per ticket, and repaints
 * only when that map changes. data then looks up each row's ticket through ticketOf, which reads
 * the raw value of the ticket column in the source model.
 */
#include "screens/widgets/findingmarks.h"

#include "core/store/recordset.h"
#include "core/store/recordsetmodel.h"

#include <QColor>

using namespace Qt::StringLiterals;

FindingMarks::FindingMarks(int ticketColumn, QObject *parent) : QIdentityProxyModel(parent), m_ticketColumn(ticketColumn)
{
}

void FindingMarks::setReport(const Verify::Report &report)
{
    // Several findings for one ticket join into one text, one per line; findings with ticket 0
    // belong to no row and are dropped.
    QHash<qint64, QString> findings;
    for (const Verify::Finding &finding : report.findings) {
        if (finding.ticket == 0)
            continue;
        QString &text = findings[finding.ticket];
        if (!text.isEmpty())
            text += u'\n';
        text += finding.text;
    }
    // A report that marks the same tickets with the same texts repaints nothing.
    if (findings == m_findings)
        return;
    m_findings = std::move(findings);
    // A mark covers the whole row, so every cell is signalled; with no rows there is nothing to
    // signal.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                           {Qt::BackgroundRole, Qt::ForegroundRole, Qt::ToolTipRole});
}

qint64 FindingMarks::ticketOf(int row) const
{
    // An identity proxy keeps its rows equal to the source's, so the proxy row reads the source
    // directly.
    const QModelIndex cell = sourceModel()->index(row, m_ticketColumn);
    return cell.data(RecordSetModel::RawValueRole).toLongLong();
}

QVariant FindingMarks::data(const QModelIndex &index, int role) const
{
    // With no findings, no row's ticket is looked up at all.
    if (index.isValid() && !m_findings.isEmpty()
        && (role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::ToolTipRole)) {
        const auto found = m_findings.constFind(ticketOf(index.row()));
        if (found != m_findings.constEnd()) {
            if (role == Qt::BackgroundRole)
                return QColor(0xF8, 0xC8, 0xC8);
            if (role == Qt::ForegroundRole)
                return QColor(0x80, 0x00, 0x00);
            // Rich text, so a long finding wraps rather than running off the screen.
            return QString(u"<p dir=\"rtl\">"_s + found->toHtmlEscaped().replace(u"\n"_s, u"<br>"_s) + u"</p>"_s);
        }
    }
    return QIdentityProxyModel::data(index, role);
}
