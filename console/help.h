// The help page. Once a program has set one, F1 wherever a key is read
// draws it over the screen; the next key or click puts the screen back
// exactly as it was and does nothing else. Without a page F1 is a key like
// any other.
#pragma once

#include <span>
#include <string_view>

// The page's lines, from row 1 (at most 24 are shown); the caller's texts
// must live as long as the page is set.
void sethelppage(std::span<const std::string_view> lines);

// For the key reader: whether a page is set, and drawing it over the
// screen (not into the screen model, which keeps what it covers).
bool helppageset();
// Within a terminal of rows and columns (0: not reported, the page's own
// 24 x 80), so that on a smaller one nothing wraps or scrolls.
void drawhelp(int rows, int columns);
// The page is taken away; until then a redraw of the screen draws it again.
void helpdone();
bool helpshown();
