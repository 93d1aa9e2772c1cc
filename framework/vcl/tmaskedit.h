#pragma once

#include "core/export.h"
#include "vcl/stdctrls.h"

#include <QValidator>

namespace kdr {

// The input rule of an edit mask such as ">aaaa;0; ": which characters each position takes
// and in which case. Literal characters of the mask are not stored in the text, so the text
// is the typed characters up to the last filled position.
class EditMaskRule : public QValidator
{
    Q_OBJECT
public:
    explicit EditMaskRule(QObject *parent = nullptr);
    void setMask(const QString &mask);
    int capacity() const { return int(m_positions.size()); }
    void setMaxLength(int n);
    QString filter(const QString &input) const;
    State validate(QString &input, int &pos) const override;

private:
    enum Kind { Letter, AlphaNum, Any, Digit, DigitOrSign };
    enum Case { Keep, Upper, Lower };
    struct Position
    {
        Kind kind;
        Case casing;
    };
    static bool accepts(Kind kind, QChar c);
    QList<Position> m_positions;
    int m_maxLength = 32767;
};

class KDR_EXPORT TMaskEdit : public TEdit
{
    Q_OBJECT
    Q_PROPERTY(QString EditMask READ EditMask WRITE setEditMask)
public:
    explicit TMaskEdit(QWidget *parent = nullptr);
    QString EditMask() const { return m_mask; }
    void setEditMask(const QString &mask);
    QString acceptedText(const QString &text) const override;
    // The mask rule cuts the text, after dropping what the positions refuse: the line edit
    // itself would cut a paste before that and lose accepted characters.
    int MaxLength() const override { return m_maxLength; }
    void SetMaxLength(int n) override;

private:
    QString m_mask;
    int m_maxLength = 32767;
    EditMaskRule *m_rule;
};

} // namespace kdr
