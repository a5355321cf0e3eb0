/*
 * Checks the text catalogue and scans the program's sources for Arabic-script characters outside
 * it. Identities are checked twice: through the list each part exports and by reading the part's
 * header directly, so a part that has no list is covered as well. withoutComments blanks comments
 * but keeps strings, character literals and line breaks, so the scan gives true line numbers and
 * ignores words that comments quote. A table of cases pins down that blanking, because the scan
 * depends on it. Source paths come from WEIGHBRIDGE_SOURCE_DIR at build time.
 */
#include "core/base/instancelock.h"
#include "core/base/words.h"
#include "core/texts/base.h"
#include "core/texts/indicator.h"
#include "core/texts/reportengine.h"
#include "core/texts/station.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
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
    void everyIdentityOnceUnderItsHeadersPart();
    void noWordsOutsideTheCatalogue_data();
    void noWordsOutsideTheCatalogue();
    void commentsAreBlankedAndStringsKept_data();
    void commentsAreBlankedAndStringsKept();
};

namespace {

// Build-time source root; paths are cut at its length to give names relative to src/, the form
// dataFiles uses.
const QString sourceDir = QStringLiteral(WEIGHBRIDGE_SOURCE_DIR) + u"/src/"_s;

QString readSource(const QString &path)
{
    QFile file(path);
    // A file that cannot be read comes back empty, and the scan then fails on its path.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text with its comments blanked, line breaks kept: a comment may quote the words it explains.
QString withoutComments(const QString &text)
{
    QString out = text;
    // Code lasts until a quote or a comment opener; String and Char run to their closing quote, a
    // backslash skipping the next character; Line runs to the newline and Block to the closing
    // star and slash.
    enum { Code, String, Char, Line, Block } state = Code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i), next = i + 1 < out.size() ? out.at(i + 1) : QChar();
        switch (state) {
        case Code:
            // A quote right after a letter or digit stays in Code, e.g. in 1'000 it follows the 1.
            if (c == u'"')
                state = String;
            else if (c == u'\'' && !(i > 0 && out.at(i - 1).isLetterOrNumber()))
                state = Char; // not a digit separator
            else if (c == u'/' && (next == u'/' || next == u'*')) {
                state = next == u'/' ? Line : Block;
                // Both opener characters become spaces and i skips the second, so it is not read
                // again as code.
                out[i] = out[i + 1] = u' ';
                ++i;
            }
            break;
        case String:
        case Char:
            // A backslash skips the escaped character, so in "a\"// b" the quote does not end the
            // string and the slashes stay.
            if (c == u'\\')
                ++i;
            else if (c == (state == String ? u'"' : u'\''))
                state = Code;
            break;
        case Line:
            // The newline itself is kept, so the line numbers after the comment do not shift.
            if (c == u'\n')
                state = Code;
            else
                out[i] = u' ';
            break;
        case Block:
            if (c == u'*' && next == u'/') {
                out[i] = out[i + 1] = u' ';
                ++i;
                state = Code;
            } else if (c != u'\n') {
                out[i] = u' ';
            }
            break;
        }
    }
    return out;
}

} // namespace

void TstTexts::identitiesAreUniqueAndNamed()
{
    // Each part's exported list, paired with the prefix its identities must carry.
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
            // The size check refuses an id that is the prefix alone, such as "base.".
            QVERIFY2(id.startsWith(part.part) && id.size() > qsizetype(qstrlen(part.part)), id.constData());
            QVERIFY2(!text->str().trimmed().isEmpty(), id.constData());
            // seen covers every part, so an id reused in another part is caught too.
            QVERIFY2(!seen.contains(id), id.constData());
            seen.insert(id);
        }
    }
}

// The plain values and the lock speak the catalogue's words.
void TstTexts::baseKeepsTheCataloguesWords()
{
    // 1e13 must lie beyond the amounts spelt in words, since the expected result is the
    // out-of-range text.
    QCOMPARE(AdadBeHoroof::AmountToWords(1e13), Texts::Base::NumberOutOfRange.str());
    const QString home = u"/srv/باسکول"_s;
    QCOMPARE(Instance::runningText(home), say(Texts::Base::AlreadyRunning, home).words);
}

// Read from the headers themselves, so a part without a list of its texts is checked too.
void TstTexts::everyIdentityOnceUnderItsHeadersPart()
{
    // Captures the variable name and the first string after the brace, e.g. constexpr Text Foo{
    // "base.foo" gives Foo and base.foo.
    static const QRegularExpression declared(u"constexpr Text (\\w+)\\{\\s*\"([^\"]*)\""_s);
    QHash<QString, QString> owners;
    QStringList wrong;
    QDirIterator it(sourceDir + u"core/texts"_s, {u"*.h"_s}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        // The part is the header's base name plus a dot, e.g. station.h gives station.
        const QString part = QFileInfo(path).baseName() + u'.';
        auto matches = declared.globalMatch(readSource(path));
        while (matches.hasNext()) {
            const auto match = matches.next();
            const QString id = match.captured(2);
            if (!id.startsWith(part) || id.size() == part.size())
                wrong << id + u" is not named under "_s + part;
            if (owners.contains(id))
                wrong << id + u" is declared twice: "_s + owners[id] + u", "_s + match.captured(1);
            owners.insert(id, match.captured(1));
        }
    }
    // A lower bound, so a pattern that matched nothing cannot pass for a clean catalogue.
    QVERIFY(owners.size() > 100);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

void TstTexts::noWordsOutsideTheCatalogue_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("dataFiles");
    QTest::newRow("screens") << u"screens"_s << QStringList();
    QTest::newRow("app") << u"app"_s << QStringList();
    // Words that are data, not texts: the number words a sum is spelt with, the letters a
    // plate may carry, and the rows a new database starts with (written by SQL kept as is).
    QTest::newRow("core") << u"core"_s
                          << QStringList{u"core/base/words.cpp"_s, u"core/tickets/ticketrules.cpp"_s,
                                         u"core/store/schema.cpp"_s};
}

// Words typed into a screen escape the catalogue: tests cannot name them and they drift apart.
void TstTexts::noWordsOutsideTheCatalogue()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, dataFiles);
    // Any character from U+0600 to U+06FF, the Arabic block, counts as a word.
    static const QRegularExpression persian(u"[\\x{0600}-\\x{06FF}]"_s);
    QStringList wrong;
    int files = 0;
    QDirIterator it(sourceDir + folder, {u"*.h"_s, u"*.cpp"_s, u"*.ui"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The catalogue folder and the listed data files are skipped; dataFiles names are relative
        // to src/.
        if (path.startsWith(sourceDir + u"core/texts/"_s) || dataFiles.contains(path.mid(sourceDir.size())))
            continue;
        const QString text = readSource(path);
        QVERIFY2(!text.isEmpty(), qPrintable(path));
        ++files;
        const QStringList lines = withoutComments(text).split(u'\n');
        for (qsizetype n = 0; n < lines.size(); ++n) {
            if (lines[n].contains(persian))
                wrong << path.mid(sourceDir.size()) + u':' + QString::number(n + 1) + u": "_s + lines[n].trimmed();
        }
    }
    // Guards against a wrong folder that scans nothing and passes.
    QVERIFY(files > 0);
    QVERIFY2(wrong.isEmpty(), qPrintable(u"\n"_s + wrong.join(u'\n')));
}

void TstTexts::commentsAreBlankedAndStringsKept_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("kept");
    // The kept text is as long as the source, each comment character turned to a space: "a; // b"
    // gives "a;" and five spaces.
    QTest::newRow("line comment") << u"a; // b\nc"_s << u"a;     \nc"_s;
    QTest::newRow("block comment") << u"a /* b\nc */ d"_s << u"a     \n     d"_s;
    QTest::newRow("slashes in a string") << u"u\"http://x\"_s // y"_s << u"u\"http://x\"_s     "_s;
    // The escaped quote keeps the string open, so the slashes inside it are not a comment.
    QTest::newRow("quote in a string") << u"\"a\\\"// b\" c"_s << u"\"a\\\"// b\" c"_s;
    QTest::newRow("quote as a character") << u"'\"' // b"_s << u"'\"'     "_s;
    QTest::newRow("digit separator") << u"1'000; // b"_s << u"1'000;     "_s;
}

// The scan above must blank comments and nothing else, or it sees too little.
void TstTexts::commentsAreBlankedAndStringsKept()
{
    QFETCH(QString, source);
    QFETCH(QString, kept);
    QCOMPARE(withoutComments(source), kept);
}

QTEST_GUILESS_MAIN(TstTexts)
#include "tst_texts.moc"
