/*
 * Maps each ScaleState to a look, made of a word, a background, a text colour and a colour for the
 * live digits, and builds and updates a label from it. show styles the label through a style sheet
 * keyed to its object name, so make names the label before its first show.
 */
#include "screens/widgets/scalestatebadge.h"

#include <QLabel>
#include "core/texts/widgets.h"

using namespace Qt::StringLiterals;

namespace ScaleStateBadge {
namespace {

struct Look
{
    const char16_t *word;
    const char *background;
    const char *text;
    const char *digits;
};

Look lookOf(ScaleState state)
{
    switch (state) {
    case ScaleState::Stable:
        return {Texts::Widgets::ScaleStable.words, "#1E7B34", "white", "#7CFC8A"};
    case ScaleState::Moving:
        return {Texts::Widgets::ScaleMoving.words, "#F2B705", "black", "#FFD54F"};
    case ScaleState::Unreadable:
        return {Texts::Widgets::ScaleUnreadable.words, "#6A1B9A", "white", "#FF6E6E"};
    case ScaleState::NoConnection:
        // NoConnection shares the fallback below with any value outside the enum.
        break;
    }
    return {Texts::Widgets::ScaleNoConnection.words, "#C62828", "white", "#8FA39A"};
}

} // namespace

QString word(ScaleState state)
{
    return QString::fromUtf16(lookOf(state).word);
}

QString digitsColour(ScaleState state)
{
    return QString::fromLatin1(lookOf(state).digits);
}

QLabel *make(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    // Scales the inherited font to 1.3 times its point size.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    label->setFont(font);
    show(label, ScaleState::NoConnection);
    return label;
}

void show(QLabel *label, ScaleState state)
{
    const Look look = lookOf(state);
    const QString text = QString::fromUtf16(look.word);
    // A label already showing the word is left alone, so a state reported again does not re-apply
    // the style sheet.
    if (label->text() == text)
        return;
    label->setText(text);
    // The selector names this label by its object name, for example QLabel#Lbl_Scale, so the
    // colours reach only it and not other labels under the same parent.
    label->setStyleSheet(u"QLabel#%1 { background: %2; color: %3; border-radius: 6px; padding: 4px 10px; }"_s.arg(
        label->objectName(), QString::fromLatin1(look.background), QString::fromLatin1(look.text)));
}

} // namespace ScaleStateBadge
