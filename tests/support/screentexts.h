#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

// What a user reads on a window, for the tests of the host's language.
namespace ScreenTexts {

// One text a widget shows, and where: "frmProgrServ/Label1 caption".
struct Shown
{
    QString where;
    QString text;
};

// Every text shown in root and its children that are not hidden: window titles, captions,
// group box titles, hints, accessible names and descriptions, placeholders, list entries,
// menu entries and column heads.
QList<Shown> collect(QWidget *root);

// The visible captioned controls in root whose caption needs more width than the control
// has, each said as "name: 'caption' needs N px, has M px".
QStringList cutCaptions(QWidget *root);

// The texts of a Qt Linguist catalogue: its sources (what == Sources) or its translations.
enum class Side { Sources, Translations };
QSet<QString> catalogue(const QString &tsPath, Side side);

// The texts under the named keys anywhere in a form definition (its captions, hints...).
QSet<QString> definitionTexts(const QString &jsonPath);

// The text as a user reads it: mnemonic marks and the shortcut part of a menu entry gone.
QString plain(QString text);

} // namespace ScreenTexts
