// The display's lead: the repaint's share is the median of the measured times from a
// hand-over to the end of the paint after it (paints with no hand-over before them, and
// ones far too late to follow from it, do not count); the frame's share is the screen's.

#include <QtTest>

#include "recording/DisplayLead.h"

using kv::DisplayLead;

class DisplayLeadTest : public QObject {
    Q_OBJECT
private slots:
    void medianOfMeasuredRepaints();
};

void DisplayLeadTest::medianOfMeasuredRepaints()
{
    constexpr qint64 ms = 1000000;
    DisplayLead lead(15, 1000.0 / 60);
    QCOMPARE(lead.leadMs(), 32);  // assumed until measured
    lead.setFrameMs(1000.0 / 144);
    QCOMPARE(lead.leadMs(), 22);
    qint64 t = 1000 * ms;
    lead.painted(t);  // nothing handed on: no sample
    QCOMPARE(lead.samples(), 0);
    // Five repaints of 4, 5, 6, 40 and 5 ms, one of them with two hand-overs before it
    // (timed from the first), one paint 300 ms late that is not counted.
    for (qint64 took : {4, 5, 6, 40, 5}) {
        lead.handedOver(t);
        if (took == 6)
            lead.handedOver(t + 3 * ms);
        lead.painted(t + took * ms);
        t += 100 * ms;
    }
    lead.handedOver(t);
    lead.painted(t + 300 * ms);
    QCOMPARE(lead.samples(), 5);
    QCOMPARE(lead.repaintMs(), 5.0);
    QCOMPARE(lead.leadMs(), 12);  // 5 + 6.9
}

QTEST_APPLESS_MAIN(DisplayLeadTest)
#include "display_lead_test.moc"
