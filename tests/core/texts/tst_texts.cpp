#include "core/base/instancelock.h"
#include "core/base/words.h"
#include "core/texts/base.h"
#include "core/texts/indicator.h"
#include "core/texts/reportengine.h"
#include "core/texts/station.h"

#include <QSet>
#include <QTest>

#include <span>

using namespace Qt::StringLiterals;

class TstTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identitiesAreUniqueAndNamed();
    void baseKeepsTheCataloguesWords();
};

void TstTexts::identitiesAreUniqueAndNamed()
{
    const struct
    {
        const char *part;
        std::span<const Text *const> texts;
    } parts[] = {{"base.", Texts::Base::all},
                 {"indicator.", Texts::Indicator::all},
                 {"reportengine.", Texts::ReportEngine::all},
                 {"station.", Texts::Station::all}};
    QSet<QByteArray> seen;
    for (const auto &part : parts) {
        for (const Text *text : part.texts) {
            const QByteArray id(text->id);
            QVERIFY2(id.startsWith(part.part) && id.size() > qsizetype(qstrlen(part.part)), id.constData());
            QVERIFY2(!text->str().trimmed().isEmpty(), id.constData());
            QVERIFY2(!seen.contains(id), id.constData());
            seen.insert(id);
        }
    }
}

// The plain values and the lock speak the catalogue's words.
void TstTexts::baseKeepsTheCataloguesWords()
{
    QCOMPARE(AdadBeHoroof::AmountToWords(1e13), Texts::Base::NumberOutOfRange.str());
    const QString home = u"/srv/باسکول"_s;
    QCOMPARE(Instance::runningText(home), say(Texts::Base::AlreadyRunning, home).words);
}

QTEST_GUILESS_MAIN(TstTexts)
#include "tst_texts.moc"
