#include "pickers/searchtext.h"

#include <QStringView>
#include <QVarLengthArray>

#include <array>

namespace kdr::SearchText {

namespace {

using Buffer = QVarLengthArray<QChar, 256>;

// Characters Portuguese text is made of (Latin-1 and Latin Extended-A/B) are folded
// through a table built once, because decomposing them one by one on every keystroke
// is what made filtering 100 000 rows slow. 0 in the table means "drop".
constexpr char16_t kTableEnd = 0x250;

void foldSlow(char16_t c, Buffer &out)
{
    const QString decomposed = QString(QChar(c)).normalized(QString::NormalizationForm_D);
    for (const QChar d : decomposed) {
        if (d.category() != QChar::Mark_NonSpacing)
            out.append(d.toCaseFolded());
    }
}

const std::array<char16_t, kTableEnd> &latinTable()
{
    static const std::array<char16_t, kTableEnd> table = [] {
        std::array<char16_t, kTableEnd> t{};
        for (char16_t c = 0; c < kTableEnd; ++c) {
            Buffer folded;
            foldSlow(c, folded);
            // The few that fold to more than one character (none in Portuguese) keep their own form.
            t[c] = folded.size() == 1 ? folded[0].unicode() : QChar(c).toCaseFolded().unicode();
        }
        return t;
    }();
    return table;
}

void foldInto(QStringView text, Buffer &out)
{
    const auto &table = latinTable();
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < kTableEnd)
            out.append(QChar(table[c]));
        else if (ch.category() == QChar::Mark_NonSpacing)
            continue; // text already stored decomposed
        else if (ch.decompositionTag() == QChar::Canonical)
            foldSlow(c, out);
        else
            out.append(ch.toCaseFolded());
    }
}

} // namespace

QString fold(const QString &text)
{
    Buffer out;
    foldInto(text, out);
    return QString(out.constData(), out.size());
}

bool contains(const QString &text, const QString &foldedNeedle)
{
    if (foldedNeedle.isEmpty())
        return true;
    if (text.size() < foldedNeedle.size())
        return false;
    Buffer folded;
    foldInto(text, folded);
    return QStringView(folded.constData(), folded.size()).contains(QStringView(foldedNeedle));
}

} // namespace kdr::SearchText
