// ko::Point, ko::Size, ko::Rect: window geometry in one convention for the
// whole user interface: device-independent pixels, y growing downwards from
// the top-left corner of the virtual desktop (the toolkit's own convention).
// Rules that are stated with the origin at the lower left are converted once,
// where they are written.
#pragma once

namespace ko {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace ko
