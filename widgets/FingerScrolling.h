#pragma once

class QAbstractScrollArea;

// Scrolling for fingers: the content follows a drag of the finger (or of the
// mouse, as a touch panel without touch events delivers it) and keeps gliding
// after a flick; the scroll bars are wide enough to be hit with a glove.
// A tap without a drag still reaches the control under it. GUI thread only.
namespace fingerscrolling {

constexpr int kBarWidth_px = 44;

void enable(QAbstractScrollArea* area);

// The scroll bar rules of the style sheet `enable` adds.
const char* barStyleSheet();

} // namespace fingerscrolling
