#pragma once
// What is done with each reading: the body-motion hold, the BD COUNT checkpoints, the
// graph feed on every second reading, and the needle update. Also the BD COUNT label's
// click, "Zero" and "B-M Detect".

#include <functional>

#include "state/SessionState.h"

class QCheckBox;
class QLabel;
class QWidget;

namespace kv {

class Clock;
class Dial;

struct ReadingWidgets {
    QLabel* lblBdDisplay = nullptr;  // the BD COUNT value
    QLabel* lblMode = nullptr;       // "Link" / "demo mode", cleared at the end of a hold
    QCheckBox* chkBmDetect = nullptr;
    QWidget* picMeterPanel = nullptr;  // takes the focus after "B-M Detect"
};

class ReadingProcessor {
public:
    ReadingProcessor(SessionState& state, Clock& clock, Dial& dial, ReadingWidgets widgets);

    // Called with every second reading (the scrolling graph connects itself here).
    std::function<void()> updateGraph;

    // Handles the reading left in Reading by the reader (Bm_Detected set by its rule).
    void Process_Reading();

    void lblBdDisplay_Click();
    void cmdResetCounter_Click();
    void chkBmDetect_Click();

    // The BD COUNT label looks right for the present counting state (raised and opaque
    // while counting, flat otherwise).
    void Apply_Bd_Looks();

private:
    // The steps of Process_Reading, in order.
    void Start_Or_End_Hold();
    void Check_Bd_Count();
    void Feed_Graph();
    void showBdCount();
    void applyBdOpacity();

    const SessionState& s_;
    MeterValues& own_;  // the part of the state this class writes
    Appearance& look_;  // the part of the state this class writes
    Clock& clock_;
    Dial& dial_;
    ReadingWidgets w_;
    bool graphFeed_ = false;
};

}  // namespace kv
