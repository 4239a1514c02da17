// ko::FirstShowMarker: under the test switch ZANTOKO_TEST_MARKERS=1, prints
// one line on standard output once the first window has been exposed (and
// painted), with the start-up times the start-up benchmark reads:
//
//   zantoko: first window shown main_ms=<n> qt_start_ms=<n> own_ms=<n>
//
// main_ms: from main() to the first window on screen; qt_start_ms: building
// the application object (Qt's own start); own_ms: the GUI thread's time in
// the program's own start-up code (before and after that). Milliseconds, one
// decimal.
//
// Thread affinity: GUI thread only.
#pragma once

#include <QObject>

#include <chrono>

namespace ko {

class FirstShowMarker : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr const char* kSwitch = "ZANTOKO_TEST_MARKERS";

    static bool isRequested();

    // Watches every window of the application from now on.
    explicit FirstShowMarker(Clock::time_point mainStart);
    // The times of the application object's construction and the end of the
    // program's own start-up.
    void setQtStart(Clock::time_point begin, Clock::time_point end);
    void setOwnStartEnd(Clock::time_point end);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void print();

    Clock::time_point m_mainStart, m_qtBegin, m_qtEnd, m_ownEnd;
    bool m_seen = false;
};

}  // namespace ko
