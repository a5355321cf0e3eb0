#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

// Letters only, presentation forms folded, so that text pulled out of a PDF in
// visual order can be compared with the logical text either way round. A PDF keeps
// glyphs, and Arabic and Persian yeh and kaf share theirs, so those are folded too.
inline QString lettersOf(const QString &text)
{
    QString out;
    for (QChar c : text.normalized(QString::NormalizationForm_KC)) {
        if (c == u'\u064A' || c == u'\u0649')
            c = u'\u06CC';
        else if (c == u'\u0643')
            c = u'\u06A9';
        if (c.isLetter())
            out += c;
    }
    return out;
}

inline bool containsWords(const QString &haystack, const QString &words)
{
    const QString letters = lettersOf(haystack);
    const QString wanted = lettersOf(words);
    QString reversed = wanted;
    std::reverse(reversed.begin(), reversed.end());
    return letters.contains(wanted) || letters.contains(reversed);
}


// What a poppler tool (pdftotext, pdfinfo, pdftoppm) prints; its complaints in *errors.
inline QString popplerOutput(const QString &tool, const QStringList &arguments, QString *errors = nullptr)
{
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(20000);
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}
