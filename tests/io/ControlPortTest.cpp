/*
 * Checks without a board or polling thread how ControlPort turns logical outputs into relay words
 * and received input words into edges. Link fills in the parameters, builds a port with no
 * transport and stores a first input word of zero. On the output side setOutput() changes the
 * desired word and publish() hands it over, together with reflex arming and acknowledgements, as
 * the block read through publishedOutputs(). On the input side storeReceivedInputs() brings a word
 * in and inputEdge() samples it and reports rises. Most tests run a table of cases, each on a
 * fresh port so that no latched edge or epoch carries over.
 */
#include "io/ControlPort.h"

#include "app/AppState.h"
#include "io/SerialTransport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The low ten bits, one relay per output. Comparisons are masked with it, so the tests say nothing
// about higher bits of a word.
constexpr uint32_t kRelayMask = 0x3FF;

// Parameters 108..117 from a bit pattern: bit k set = output k+1 rests "close".
void setPolarity(AppState& state, uint32_t closeBits)
{
    // For example 0x3FE sets params[108] to 0 and params[109] to params[117] to 1: output 1 rests
    // "break", the others "close".
    for (int k = 0; k < 10; ++k)
        state.params[108 + k] = (closeBits >> k) & 1u;
}

// A ControlPort with its link closed: only the words, no board.
struct Link {
    // The parameters are written before the port is built, because the port already has a
    // published relay word when its constructor returns. For output4Follows and input4StandsIn, 1
    // to 3 name the output or input concerned; 0 and 4 leave each on its own.
    explicit Link(uint32_t closeBits, int output4Follows = 0, int input4StandsIn = 0, int machineType = 0)
    {
        setPolarity(state, closeBits);
        state.params[173] = output4Follows;
        state.params[153] = input4StandsIn;
        state.params[189] = machineType;
        port = std::make_unique<ControlPort>(state, std::unique_ptr<SerialTransport>());
        // Stored here so that a test's own first word can count as a rise instead of being taken
        // as the baseline.
        port->storeReceivedInputs(0); // the board's first word: every input off
    }
    uint32_t published() const { return port->publishedOutputs().word & kRelayMask; }

    // Declared before port, so it is constructed first and destroyed after the port that was built
    // on it.
    AppState state;
    std::unique_ptr<ControlPort> port;
};

// The resting word equals closeBits, and switching an output on inverts its bit. With 0x3F3 and
// output 4 following the alarm, bits 2 and 3 both rest at 0, and the clamp interlock clears bit 0,
// which gives 0x3F2.
TEST(ControlPort, StartsAtRestWithClampInterlockOnAndPublished)
{
    struct Case {
        std::string name;
        uint32_t closeBits;
        int output4Follows;
        uint32_t expected; // relay word
    };
    const std::vector<Case> cases = {
        {"all close (factory): rest all set, clamp on clears bit 0", 0x3FF, 0, 0x3FE},
        {"all break: rest all clear, clamp on sets bit 0", 0x000, 0, 0x001},
        {"output 4 follows the alarm and rests like it", 0x3F7 & ~0x004u, 3, 0x3F2},
        {"output 4 follows the clamp and already mirrors its relay", 0x3FF, 1, 0x3F6},
        {"out of range: output 4 rests on its own", 0x008, 4, 0x009},
    };
    for (const Case& c : cases) {
        Link link(c.closeBits, c.output4Follows);
        EXPECT_FALSE(link.port->isOpen()) << c.name;
        EXPECT_EQ(link.port->desiredWord() & kRelayMask, c.expected) << c.name;
        // No publish() has been called here: a polling thread started right after construction
        // already finds a word that forbids closing.
        EXPECT_TRUE(link.port->publishedOutputs().valid) << c.name;
        EXPECT_EQ(link.published(), c.expected) << c.name;
        EXPECT_TRUE(link.port->outputOn(ControlPort::kClampInterlock)) << c.name;
    }
}

// Each expected word includes the clamp interlock, which is on from the start. With 0x008, output
// 4 following the alarm and the alarm on, bit 0 is set for the clamp and bit 2 for the alarm; bit
// 3 copies bit 2 despite its own "close" polarity, so the word is 0x00D.
TEST(ControlPort, SwitchesRelaysByPolarityWithOutput4Following)
{
    struct Case {
        std::string name;
        uint32_t closeBits;
        int output4Follows;
        std::vector<std::pair<int, bool>> switches; // output index, on
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"close: alarm on clears bit 2", 0x3FF, 0, {{2, true}}, 0x3FA},
        {"break: alarm on sets bit 2", 0x000, 0, {{2, true}}, 0x005},
        {"output 4 follows the alarm: bits 2 and 3 together (break)", 0x000, 3, {{2, true}}, 0x00D},
        {"output 4 follows the alarm: bits 2 and 3 together (close)", 0x3FF, 3, {{2, true}}, 0x3F2},
        {"following output 4 copies the relay, not its own polarity", 0x008, 3, {{2, true}}, 0x00D},
        {"following output 4 goes back with the alarm", 0x3FF, 3, {{2, true}, {2, false}}, 0x3FE},
        {"output 4 follows the ejector interlock", 0x3FF, 2, {{1, true}}, 0x3F4},
        {"output 4 not following stays", 0x3FF, 0, {{2, true}}, 0x3FA},
        {"clamp off returns bit 0 to rest", 0x3FF, 0, {{0, false}}, 0x3FF},
        {"output 10 switches bit 9", 0x000, 0, {{9, true}}, 0x201},
        {"outputs beyond 10 change nothing", 0x000, 0, {{10, true}, {-1, true}}, 0x001},
    };
    for (const Case& c : cases) {
        Link link(c.closeBits, c.output4Follows);
        // Taken before the switches, to show that setOutput() alone moves the desired word and
        // leaves the published one as it was.
        const uint32_t before = link.published();
        for (const auto& [output, on] : c.switches)
            link.port->setOutput(output, on);
        EXPECT_EQ(link.port->desiredWord() & kRelayMask, c.expected) << c.name;
        EXPECT_EQ(link.published(), before) << c.name << ": nothing is handed over before publish()";
        link.port->publish();
        EXPECT_EQ(link.published(), c.expected) << c.name;
        // The case beyond output 10 ends with index -1, which has no on state to compare, so the
        // range is checked first.
        const auto& [lastOutput, lastOn] = c.switches.back();
        if (lastOutput >= 0 && lastOutput < ControlPort::kOutputCount) {
            EXPECT_EQ(link.port->outputOn(lastOutput), lastOn) << c.name;
        }
    }
}

TEST(ControlPort, InvertingOutput1PolarityInvertsOnlyBit0OfEveryRelayWord)
{
    // Output 4 follows the alarm in both ports. If it followed output 1 it would copy the inverted
    // relay, and the words would differ in bit 3 as well.
    Link factory(0x3FF, 3), inverted(0x3FE, 3);
    // The first step switches on a clamp interlock that is already on, so the difference is also
    // checked after a step that changes nothing.
    const std::vector<std::pair<int, bool>> steps
        = {{0, true}, {1, true}, {2, true}, {0, false}, {4, true}, {2, false}, {1, false}, {0, true}};
    EXPECT_EQ(factory.published() ^ inverted.published(), 1u);
    for (const auto& [output, on] : steps) {
        factory.port->setOutput(output, on);
        inverted.port->setOutput(output, on);
        factory.port->publish();
        inverted.port->publish();
        EXPECT_EQ(factory.published() ^ inverted.published(), 1u) << "after output " << output + 1;
    }
}

TEST(ControlPort, PublishSignalsOnlyWhenTheWordChanges)
{
    Link link(0x3FF);
    // Attached after construction, so the count starts at zero whatever the port emitted while it
    // was being built. Of the five publish() calls below, two carry a changed word.
    QSignalSpy changes(link.port.get(), &ControlPort::sigIOChange);
    link.port->publish();
    EXPECT_EQ(changes.count(), 0);
    link.port->setOutput(ControlPort::kAlarm, true);
    link.port->publish();
    link.port->publish();
    EXPECT_EQ(changes.count(), 1);
    link.port->setOutput(ControlPort::kAlarm, true); // already on
    link.port->publish();
    EXPECT_EQ(changes.count(), 1);
    link.port->setOutput(ControlPort::kAlarm, false);
    link.port->publish();
    EXPECT_EQ(changes.count(), 2);
}

// Each step stores a received word, then calls inputEdge(k) for k = 0..7 as the
// controller does; the expected mask has bit k set where inputEdge(k) was true.
TEST(ControlPort, ReportsRisingEdgesWithInput4StandingIn)
{
    struct Case {
        std::string name;
        int input4StandsIn;
        std::vector<std::pair<uint32_t, uint32_t>> steps; // received word, expected edges
    };
    // With input 4 standing in for input 1, the word 0x008 raises bits 0 and 3 and gives 0x09,
    // while 0x001 gives nothing because input 1's own bit is no longer looked at. With 4, which is
    // out of range, 0x009 after 0x008 is an ordinary rise of input 1.
    const std::vector<Case> cases = {
        {"a rise is reported once while the input stays", 0,
            {{0x001, 0x01}, {0x001, 0x00}, {0x000, 0}, {0x001, 0x01}}},
        {"0x001 to 0x003 is an edge of input 2 only", 0, {{0x001, 0x01}, {0x003, 0x02}}},
        {"several inputs rising together", 0, {{0x0A5, 0xA5}}},
        {"inputs 9 and 10 have no edges", 0, {{0x300, 0x00}}},
        {"input 4 stands in for input 1", 1, {{0x008, 0x09}, {0x000, 0}, {0x001, 0x00}}},
        {"input 4 stands in for input 3", 3, {{0x004, 0x00}, {0x00C, 0x0C}}},
        {"out of range: input 1 is itself", 4, {{0x008, 0x08}, {0x009, 0x01}}},
    };
    for (const Case& c : cases) {
        Link link(0x3FF, 0, c.input4StandsIn);
        for (size_t step = 0; step < c.steps.size(); ++step) {
            link.port->storeReceivedInputs(c.steps[step].first);
            // The mask is gathered over a full sweep, so an edge reported for the wrong input
            // fails the case just as a lost one does.
            uint32_t edges = 0;
            for (int k = 0; k < ControlPort::kEdgeInputCount; ++k)
                edges |= link.port->inputEdge(k) ? 1u << k : 0u;
            EXPECT_EQ(edges, c.steps[step].second) << c.name << ", step " << step;
        }
    }
}

// A fresh port (no baseline stored) takes `words` one by one, sampling all
// eight edges after each; the expected masks as above.
TEST(ControlPort, FirstReceivedWordIsTheBaselineNotAnEdge)
{
    struct Case {
        std::string name;
        std::vector<std::pair<uint32_t, uint32_t>> steps; // received word, expected edges
        bool firstWakes; // the first word asks for a pass
    };
    // In the second case 0x003 is the baseline, 0x002 lets input 1 fall, and the next 0x003 is a
    // real rise, hence 0x01. A first word with inputs on still asks for a pass, though it has no
    // edges, so that the controller learns their levels.
    const std::vector<Case> cases = {
        {"door and mould-open already on at start", {{0x003, 0x00}, {0x003, 0x00}}, true},
        {"a later rise of an input on at start counts", {{0x003, 0x00}, {0x002, 0x00}, {0x003, 0x01}}, true},
        {"an input off at start rises later", {{0x002, 0x00}, {0x006, 0x04}}, true},
        {"all off at start: nothing to wake for, the next rise counts", {{0x000, 0x00}, {0x001, 0x01}},
            false},
    };
    for (const Case& c : cases) {
        AppState state;
        // Built without Link, whose constructor would already have used up the baseline.
        ControlPort port(state, std::unique_ptr<SerialTransport>());
        for (size_t step = 0; step < c.steps.size(); ++step) {
            const bool wakes = port.storeReceivedInputs(c.steps[step].first);
            if (step == 0) {
                EXPECT_EQ(wakes, c.firstWakes) << c.name;
            }
            uint32_t edges = 0;
            for (int k = 0; k < ControlPort::kEdgeInputCount; ++k)
                edges |= port.inputEdge(k) ? 1u << k : 0u;
            EXPECT_EQ(edges, c.steps[step].second) << c.name << ", step " << step;
        }
    }
}

// What the polling thread is handed for the reflexes, in relay bits by the
// board's input bit: polarity, a following output 4 and input 4 standing in
// are applied here, because the polling thread reads no parameters.
TEST(ControlPort, ReflexArmingIsPublishedInRelayTerms)
{
    constexpr uint16_t kClamp = 1u << ControlPort::kClampInterlock;
    constexpr uint16_t kEjector = 1u << ControlPort::kEjectorInterlock;
    // armed holds what the controller asks for, in logical outputs by logical input; relays and
    // onRelays hold what the polling thread can apply directly to the board's bits.
    struct Case {
        std::string name;
        uint32_t closeBits;
        int output4Follows;
        int input4StandsIn;
        std::array<uint16_t, 8> armed; // logical outputs by input
        std::array<uint32_t, 8> relays; // expected relay bits by board input
        uint32_t onRelays; // expected on-values, bits 0..9
    };
    // An on-value is the inverse of the resting bit, so 0x3FF gives 0x000. With 0x008 and output 4
    // following the clamp, bit 3 takes the clamp's 1 instead of its own 0, giving 0x3FF. When
    // input 4 stands in for input 1, what was armed for both gathers under board input 4: 0x001 |
    // 0x002 = 0x003.
    const std::vector<Case> cases = {
        {"factory polarity: on opens the relay", 0x3FF, 0, 0, {kClamp | kEjector}, {0x003}, 0x000},
        {"break polarity: on closes the relay", 0x000, 0, 0, {kClamp | kEjector}, {0x003}, 0x3FF},
        {"output 4 follows the clamp and goes along", 0x3F7, 1, 0, {kClamp}, {0x009}, 0x000},
        {"following output 4 takes the clamp's on-value", 0x008, 1, 0, {kClamp}, {0x009}, 0x3FF},
        {"input 4 stands in for input 1: its bit fires", 0x3FF, 0, 1, {kClamp, 0, 0, kEjector},
            {0, 0, 0, 0x003}, 0x000},
        {"outputs beyond 10 are dropped", 0x3FF, 0, 0, {0, 0xFC00 | kEjector}, {0, 0x002}, 0x000},
    };
    for (const Case& c : cases) {
        Link link(c.closeBits, c.output4Follows, c.input4StandsIn);
        link.port->armReflex(c.armed);
        link.port->setReflexDebounce_ms(300);
        EXPECT_EQ(link.port->publishedOutputs().reflexRelays, (std::array<uint32_t, 8>{}))
            << c.name << ": before publish()";
        link.port->publish();
        // One copy is taken so that the fields compared below belong to the same publish().
        const ControlPort::PublishedOutputs block = link.port->publishedOutputs();
        EXPECT_EQ(block.reflexRelays, c.relays) << c.name;
        EXPECT_EQ(block.onRelays & kRelayMask, c.onRelays) << c.name;
        EXPECT_EQ(block.reflexDebounce_ms, 300) << c.name;
    }
}

// The controller cannot hand over more than it knows: an epoch that has not
// begun, a firing it has not seen.
TEST(ControlPort, AcknowledgementsNeverRunAheadOfTheLinkOrTheFirings)
{
    // No loss has been reported and no reflex has fired yet, so both numbers must stay 0 however
    // large the value handed in. Otherwise a verdict could allow closing for a link that is still
    // to be lost.
    Link link(0x3FF);
    link.port->allowClosingFromEpoch(5);
    link.port->acknowledgeReflexes(5);
    link.port->publish();
    EXPECT_EQ(link.port->publishedOutputs().closingAllowedEpoch, 0u);
    EXPECT_EQ(link.port->publishedOutputs().reflexAcknowledged, 0u);

    // The epoch counts changes from up to down, not reports: the first false makes it 1, the
    // repeated one leaves it, and false after true makes it 2.
    link.port->reportLink(false);
    link.port->reportLink(false); // still the same loss
    EXPECT_EQ(link.port->linkEpoch(), 1u);
    link.port->reportLink(true);
    link.port->reportLink(false);
    EXPECT_EQ(link.port->linkEpoch(), 2u);
    link.port->allowClosingFromEpoch(2);
    link.port->allowClosingFromEpoch(1); // a late verdict from before does not take it back
    link.port->publish();
    EXPECT_EQ(link.port->publishedOutputs().closingAllowedEpoch, 2u);

    link.port->storeReceivedInputs(0x001);
    link.port->recordReflexFired();
    link.port->recordReflexFired();
    // The firings count as seen once this sweep has reported the rise behind them. Acknowledging 7
    // afterwards is held to the 2 that were seen.
    for (int k = 0; k < ControlPort::kEdgeInputCount; ++k)
        link.port->inputEdge(k);
    EXPECT_EQ(link.port->reflexSeen(), 2u);
    link.port->acknowledgeReflexes(7);
    link.port->publish();
    EXPECT_EQ(link.port->publishedOutputs().reflexAcknowledged, 2u);
}

// A firing counts as seen only once the rise behind it was reported: taken
// from the latch by inputEdge(1) is not yet reported for input 1.
TEST(ControlPort, ReflexFiringIsSeenOnlyWithItsRiseReported)
{
    // Acknowledging a firing ends the forcing of its relays. If it counted as seen before the rise
    // was reported, the controller could lift the interlock without having dealt with the mould
    // opening.
    Link link(0x3FF);
    link.port->inputEdge(0); // the pass has asked for input 1 already
    link.port->storeReceivedInputs(0x001);
    EXPECT_EQ(link.port->recordReflexFired(), 1u);
    // Starts at 1 to finish the pass begun above. These calls sample the new word, but input 1's
    // rise stays latched until inputEdge(0) asks for it.
    for (int k = 1; k < ControlPort::kEdgeInputCount; ++k)
        EXPECT_FALSE(link.port->inputEdge(k));
    EXPECT_EQ(link.port->reflexSeen(), 0u) << "the mould-open rise waits for the next pass";
    EXPECT_TRUE(link.port->inputEdge(0));
    EXPECT_EQ(link.port->reflexSeen(), 1u);
}

TEST(ControlPort, SampledWordIsTakenOnlyByInputEdge)
{
    // Input 4 stands in for input 2 here. 0x00A has both bits set, yet input(1) stays false until
    // inputEdge() samples the word, so levels do not change under a controller between its passes.
    // The sampled word itself keeps the board's bits, without the substitution.
    Link link(0x3FF, 0, 2);
    link.port->storeReceivedInputs(0x00A);
    EXPECT_FALSE(link.port->input(1));
    link.port->inputEdge(0);
    EXPECT_EQ(link.port->sampledInputWord(), 0x00Au);
    EXPECT_TRUE(link.port->input(1));
    link.port->storeReceivedInputs(0x002); // input 2 itself active, input 4 not: input 4 wins
    link.port->inputEdge(0);
    EXPECT_FALSE(link.port->input(1));
}

// An opening is a fall of the door input from a level that was sampled as closed. With input 4
// standing in, 0x008 followed by 0x002 is an opening although input 2 itself has just come on.
TEST(ControlPort, OpenedSafetyDoorSwitchesTheAlarmOffOnStandardMachines)
{
    struct Case {
        std::string name;
        uint32_t closeBits;
        int output4Follows;
        int input4StandsIn;
        int machineType;
        std::vector<uint32_t> received; // door (input 2) closed, then opened
        bool alarmOnAfter;
        bool doorOpened;
    };
    const std::vector<Case> cases = {
        {"break polarity", 0x000, 0, 0, 0, {0x002, 0x000}, false, true},
        {"close polarity", 0x3FF, 0, 0, 0, {0x002, 0x000}, false, true},
        {"output 4 following the alarm goes off too", 0x000, 3, 0, 0, {0x002, 0x000}, false, true},
        {"door opened through input 4 standing in", 0x3FF, 0, 2, 0, {0x008, 0x002}, false, true},
        {"door still closed", 0x3FF, 0, 0, 0, {0x002, 0x003}, true, false},
        {"door never seen closed", 0x3FF, 0, 0, 0, {0x000, 0x000}, true, false},
        {"two-colour machine: the door does not lift the alarm", 0x3FF, 0, 0, 1, {0x002, 0x000}, true, false},
    };
    for (const Case& c : cases) {
        Link link(c.closeBits, c.output4Follows, c.input4StandsIn, c.machineType);
        // The alarm is published as on first. The loop below then calls neither setOutput() nor
        // publish(), so a published word with the alarm off shows that the port switched and
        // handed it over by itself.
        link.port->setOutput(ControlPort::kAlarm, true);
        link.port->publish();
        for (uint32_t word : c.received) {
            link.port->storeReceivedInputs(word);
            link.port->inputEdge(0);
        }
        EXPECT_EQ(link.port->outputOn(ControlPort::kAlarm), c.alarmOnAfter) << c.name;
        EXPECT_EQ(link.port->doorOpened(), c.doorOpened) << c.name;
        // The change is already handed to the polling thread.
        EXPECT_EQ(link.published(), link.port->desiredWord() & kRelayMask) << c.name;
        if (c.output4Follows == 3) {
            EXPECT_EQ(link.port->output(3), link.port->output(2)) << c.name;
        }
        EXPECT_TRUE(link.port->outputOn(ControlPort::kClampInterlock)) << c.name << ": the interlock stays";
    }
}

// The flag stays set after the pass that found the opening, until clearDoorOpened(). Sampling the
// same open door again must not raise it, or one opening would be handled twice. inputEdge(1) is
// used here where the test above uses inputEdge(0): the detection does not depend on which input
// is asked for.
TEST(ControlPort, DoorOpenedFlagIsClearedByTheController)
{
    Link link(0x3FF);
    link.port->storeReceivedInputs(0x002);
    link.port->inputEdge(1);
    link.port->storeReceivedInputs(0x000);
    link.port->inputEdge(1);
    ASSERT_TRUE(link.port->doorOpened());
    link.port->clearDoorOpened();
    link.port->inputEdge(1); // still open: no new opening
    EXPECT_FALSE(link.port->doorOpened());
}

} // namespace
