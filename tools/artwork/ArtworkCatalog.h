#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

#include <vector>

// Every picture the monitor loads, drawn in code so no binary image is kept in
// the repository. Names are exactly as the monitor asks for them: "./images/…"
// and "./logo/…" are files relative to the working directory, ":/…" names are
// compiled-in resources. Used by the artwork generator (at build time) and by the
// test that checks the build output against this list.
namespace artwork {

// Draws one picture into a painter whose device has the entry's pixel size.
using DrawFunction = void (*)(QPainter& painter, const QSizeF& size);

struct Artwork {
    const char* name; // as the monitor names it: "./images/title.png", ":/Close.png"
    QSize size; // pixels
    DrawFunction draw;
    const char* alias; // a second resource name for the same picture, or nullptr
};

const std::vector<Artwork>& catalog();

// The picture drawn: ARGB32 for PNGs, opaque RGB32 for BMPs.
QImage render(const Artwork& artwork);

bool isResource(const Artwork& artwork);

// Where the file goes: for files, the name without "./" relative to the
// installation root ("images/title.png"); for resources, the name without ":/".
QString relativePath(const Artwork& artwork);

} // namespace artwork
