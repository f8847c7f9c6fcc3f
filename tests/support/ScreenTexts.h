#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What an operator reads on a widget tree, and which of it is still Chinese
// in a panel set to English or Japanese. Used by the tests that walk the
// screens in a translated language.
namespace screencheck {

// Every text of the tree, hidden pages included: labels (rich text as plain
// text), buttons, line edits and their placeholders, combo and list entries,
// tab captions, group titles, window titles, table headers and cells; and the
// texts the visible widgets paint themselves, caught while the tree is
// rendered. Each text is prefixed by the object path it was found at.
QStringList texts(QWidget* root);

// The texts a widget paints (its children's too) when it is rendered, as
// drawn, without paths; the widget need not be shown.
QStringList paintedTexts(QWidget* widget);

// The texts (as given by texts()) that are still Chinese for `language`
// (1 English, 3 Japanese): for English any Chinese or Japanese character; for
// Japanese any source text of the translations, or a character only the
// Chinese texts use, as found by comparing both sides of the translations and
// the text table. The names of the languages are allowed everywhere.
QStringList untranslated(const QStringList& texts, int language);

} // namespace screencheck
