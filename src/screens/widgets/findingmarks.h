#pragma once

#include "core/store/verify.h"

#include <QHash>
#include <QIdentityProxyModel>

// The ticket list as it is, with the tickets a check found fault with shown in red
// and the findings as the row's tooltip.
class FindingMarks : public QIdentityProxyModel
{
    Q_OBJECT

public:
    // `ticketColumn` holds the ticket's serial in the source model.
    explicit FindingMarks(int ticketColumn, QObject *parent = nullptr);

    void setReport(const Verify::Report &report);
    bool isMarked(qint64 ticket) const { return m_findings.contains(ticket); }
    qsizetype markedCount() const { return m_findings.size(); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    qint64 ticketOf(int row) const;

    int m_ticketColumn;
    QHash<qint64, QString> m_findings; // ticket → its findings, one a line
};
