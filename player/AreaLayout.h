// Measures of the player area that its panels share with the area itself (window/WMain.h).
#pragma once

struct AreaLayout
{
    // The bottom-corner overlays (the side-panel toggle and the exam panel's countdown) start
    // this far above the area's bottom edge. A panel that scrolls under them ends its content
    // with this much room, so that its last parts can be scrolled clear of them.
    static constexpr int CornerBand = 48;
};
