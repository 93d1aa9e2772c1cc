/*
 * Turns an edit mask into a list of character positions and cuts text down to what they take.
 * setMask parses the mask, filter matches characters to positions, and validate puts the filtered
 * text back into the line edit's input, so it corrects the input and never rejects it. TMaskEdit
 * keeps the length limit both in itself and in the rule, and sets its text again when the mask or
 * the limit changes.
 */
#include "vcl/tmaskedit.h"

#include "core/exception.h"

namespace kdr {

EditMaskRule::EditMaskRule(QObject *parent) : QValidator(parent) {}

void EditMaskRule::setMask(const QString &mask)
{
    // Only the part before the first semicolon describes positions: ">aaaa;0; " gives four
    // AlphaNum positions, all in upper case.
    const QString pattern = mask.section(QLatin1Char(';'), 0, 0);
    QList<Position> positions;
    Case casing = Keep;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        switch (c.unicode()) {
        case '>': casing = Upper; break;
        case '<':
            // "<>" ends case conversion. Both characters are consumed together, or the '>' would
            // turn upper case on.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('>')) {
                casing = Keep;
                ++i;
            } else {
                casing = Lower;
            }
            break;
        case '!': break;
        case '\\': ++i; break; // the next character is a literal, not stored
        case 'L': case 'l': positions.append({Letter, casing}); break;
        case 'A': case 'a': positions.append({AlphaNum, casing}); break;
        case 'C': case 'c': positions.append({Any, casing}); break;
        case '0': case '9': positions.append({Digit, casing}); break;
        case '#': positions.append({DigitOrSign, casing}); break;
        default: break; // literal
        }
    }
    m_positions = positions;
}

bool EditMaskRule::accepts(Kind kind, QChar c)
{
    switch (kind) {
    case Letter: return c.isLetter();
    // Limited to ASCII: 'é' is refused here, though a Letter position takes it.
    case AlphaNum: return c.isLetterOrNumber() && c.unicode() < 128;
    case Any: return !c.isNull();
    case Digit: return c.isDigit();
    case DigitOrSign: return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-');
    }
    return false;
}

void EditMaskRule::setMaxLength(int n)
{
    m_maxLength = n;
}

QString EditMaskRule::filter(const QString &input) const
{
    QString out;
    const qsizetype limit = qMin<qsizetype>(m_positions.size(), m_maxLength);
    for (const QChar c : input) {
        if (out.size() >= limit)
            break;
        // The position follows the characters kept, not those read, so a refused one uses up no
        // position: with mask "00", "a1b2" becomes "12". The limit above keeps this index within
        // the list.
        const Position &p = m_positions.at(out.size());
        if (!accepts(p.kind, c))
            continue; // whatever is typed or pasted, only what the position takes stays
        out.append(p.casing == Upper ? c.toUpper() : p.casing == Lower ? c.toLower() : c);
    }
    return out;
}

QValidator::State EditMaskRule::validate(QString &input, int &pos) const
{
    if (m_positions.isEmpty()) {
        input.truncate(m_maxLength);
        pos = qMin(pos, int(input.size()));
        return Acceptable;
    }
    // The cursor goes after the characters that survive to its left, so this part is taken before
    // input is overwritten. With mask "00", "1a2" and the cursor at 2, "1a" filters to "1" and the
    // cursor moves to 1.
    const QString before = input.left(pos);
    input = filter(input);
    pos = qMin(int(filter(before).size()), int(input.size()));
    return Acceptable;
}

TMaskEdit::TMaskEdit(QWidget *parent) : TEdit(parent), m_rule(new EditMaskRule(this))
{
    setValidator(m_rule);
}

void TMaskEdit::setEditMask(const QString &mask)
{
    m_mask = mask;
    m_rule->setMask(mask);
    setValidator(m_rule);
    setText(text());
}

QString TMaskEdit::acceptedText(const QString &text) const
{
    return (m_mask.isEmpty() ? text : m_rule->filter(text)).left(m_maxLength);
}

void TMaskEdit::SetMaxLength(int n)
{
    // Zero or a negative number restores the default limit.
    m_maxLength = n > 0 ? n : 32767;
    m_rule->setMaxLength(m_maxLength);
    setText(text());
}

} // namespace kdr
