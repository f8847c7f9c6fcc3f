// The interlock keeper's rules on their own: what each hold refuses, what ends
// it, and what outlives a restart.
#include "monitor/InterlockKeeper.h"

#include "app/AppState.h"
#include "io/ControlPort.h"
#include "io/SerialTransport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kClamp = ControlPort::kClampInterlock;
constexpr int kEjector = ControlPort::kEjectorInterlock;
constexpr int kAlarm = ControlPort::kAlarm;

// Outputs are read back from a real ControlPort built on a null transport, so the tests check what
// the keeper's decisions come to at the port. Calling make() again within a test stands for a
// restart: keeper and port are new, while the parameters in state and the files in dir stay.
class Keeper : public testing::Test {
protected:
    void SetUp() override { make(); }
    void make()
    {
        // The old keeper holds a raw pointer to the old port, so it has to go before the next line
        // replaces that port.
        keeper.reset();
        port = std::make_unique<ControlPort>(state, std::unique_ptr<SerialTransport>());
        InterlockKeeper::Services s;
        s.state = &state;
        s.port = port.get();
        s.memoryFile = dir.filePath(QStringLiteral("interlocks.txt"));
        // Asked through the fixture's flag at each call, so a test can flip healthStop without
        // building a new keeper.
        s.healthStop = [this] { return healthStop; };
        // Always empty, so a hold that comes back after a second make() cannot have come from
        // here.
        s.openAlarm = [] { return InterlockMemory{}; };
        keeper = std::make_unique<InterlockKeeper>(s);
        keeper->start();
    }
    // Asks for every output off, as a verdict, a pulse end or a stop would.
    void releaseAll()
    {
        // These are requests only: an output that a rule still holds stays on, which is what the
        // tests look for afterwards.
        for (int k : {kClamp, kEjector, kAlarm})
            keeper->setOutput(k, false);
        keeper->publish();
    }
    bool on(int k) const { return port->outputOn(k); }
    void passMould(bool judged = true) { keeper->mouldPassed(judged, true, port->linkEpoch()); }

    // Members are destroyed in reverse order, so the keeper goes before the port and the state it
    // points to.
    QTemporaryDir dir;
    AppState state;
    std::unique_ptr<ControlPort> port;
    std::unique_ptr<InterlockKeeper> keeper;
    bool healthStop = false;
};

TEST_F(Keeper, ClosingStaysForbiddenFromTheStartUntilAMouldPassesOrTheOperatorRunsTheMachine)
{
    releaseAll();
    EXPECT_TRUE(on(kClamp));
    EXPECT_FALSE(on(kEjector)) << "nothing holds the ejector at the start";
    passMould();
    releaseAll();
    EXPECT_FALSE(on(kClamp));

    // A new keeper starts with its own start-up hold, so the second way out is tried without the
    // mould that passed above.
    make();
    keeper->operatorRunsMachine();
    releaseAll();
    EXPECT_FALSE(on(kClamp));
}

struct Hold {
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    std::function<void(InterlockKeeper&)> hold;
    int output;
    // Takes the port as well because mouldPassed() needs the link epoch current at the time of the
    // call, not at the time the table is built.
    std::function<void(InterlockKeeper&, ControlPort&)> end;
};

class EachHold : public Keeper, public testing::WithParamInterface<Hold> { };

TEST_P(EachHold, RefusesTheReleaseUntilItsEnd)
{
    keeper->operatorRunsMachine(); // past the start-up hold
    GetParam().hold(*keeper);
    keeper->setOutput(GetParam().output, true); // as the controller switches it on
    releaseAll();
    EXPECT_TRUE(on(GetParam().output));
    keeper->operatorRunsMachine(); // starting and stopping are no verdict
    keeper->setRestState();
    keeper->publish();
    EXPECT_TRUE(on(GetParam().output));
    GetParam().end(*keeper, *port);
    releaseAll();
    EXPECT_FALSE(on(GetParam().output));
}

INSTANTIATE_TEST_SUITE_P(Table, EachHold,
    testing::Values(
        Hold{"MouldNg", [](InterlockKeeper& k) { k.holdMould(1); }, kClamp,
            [](InterlockKeeper& k, ControlPort& p) { k.mouldPassed(true, true, p.linkEpoch()); }},
        Hold{"MouldNgLetThrough", [](InterlockKeeper& k) { k.holdMould(3); }, kClamp,
            [](InterlockKeeper& k, ControlPort& p) { k.mouldPassed(false, true, p.linkEpoch()); }},
        Hold{"ProductNg", [](InterlockKeeper& k) { k.holdProduct(); }, kEjector,
            [](InterlockKeeper& k, ControlPort&) { k.productPassed(); }},
        Hold{"Resample", [](InterlockKeeper& k) { k.holdMould(1); }, kClamp,
            [](InterlockKeeper& k, ControlPort&) { k.operatorResamples(); }},
        Hold{"CameraCheck", [](InterlockKeeper& k) { k.holdForCameraCheck(true); }, kClamp,
            [](InterlockKeeper& k, ControlPort&) { k.holdForCameraCheck(false); }},
        Hold{"LinkLoss",
            [](InterlockKeeper& k) { k.linkLost(); }, kClamp,
            [](InterlockKeeper& k, ControlPort& p) { k.mouldPassed(true, true, p.linkEpoch()); }}),
    [](const testing::TestParamInfo<Hold>& info) { return std::string(info.param.name); });

// The first three passes each get one argument wrong (not judged, link not steady, epoch one too
// old) and must leave the clamp on; the fourth has all three right.
TEST_F(Keeper, OnlyAJudgedMouldOnASteadyLinkEndsTheLinkHold)
{
    keeper->operatorRunsMachine();
    port->reportLink(false);
    keeper->linkLost();
    port->reportLink(true);
    keeper->mouldPassed(false, true, port->linkEpoch()); // let through by the operator
    releaseAll();
    EXPECT_TRUE(on(kClamp));
    keeper->mouldPassed(true, false, port->linkEpoch()); // the link broke during the round
    releaseAll();
    EXPECT_TRUE(on(kClamp));
    keeper->mouldPassed(true, true, port->linkEpoch() - 1); // armed before the last loss
    releaseAll();
    EXPECT_TRUE(on(kClamp));
    keeper->mouldPassed(true, true, port->linkEpoch());
    releaseAll();
    EXPECT_FALSE(on(kClamp));
    // The published outputs also name the link epoch for which closing is allowed, and it has to
    // be the current one.
    EXPECT_EQ(port->publishedOutputs().closingAllowedEpoch, port->linkEpoch());
}

TEST_F(Keeper, TheProductHoldFollowsItsSettingsAtEverySwitch)
{
    keeper->operatorRunsMachine();
    keeper->holdProduct();
    state.params[152] = 1; // the NG pulse hands the product to the machine
    releaseAll();
    EXPECT_FALSE(on(kEjector));
    state.params[152] = 0; // switched off again: the held NG holds again
    // The release above really switched the ejector off, so it is switched on again here to see
    // whether the next release is refused.
    keeper->setOutput(kEjector, true);
    releaseAll();
    EXPECT_TRUE(on(kEjector));

    // An NG taken while the hold does not apply holds nothing later.
    keeper->productPassed();
    // Here the setting is already on when holdProduct() is called, unlike above, where the hold
    // came first and was only suspended. A hold wrongly kept would refuse the release below, as
    // the ejector is still on from the previous check.
    state.params[151] = 1;
    keeper->holdProduct();
    state.params[151] = 0;
    releaseAll();
    EXPECT_FALSE(on(kEjector));
}

TEST_F(Keeper, AHoldASettingSuspendedIsOnAgainInTheNextWord)
{
    keeper->operatorRunsMachine();
    keeper->holdProduct();
    keeper->setOutput(kEjector, true);
    state.params[156] = 1; // pulse mode: the machine decides
    releaseAll();
    // Without the ejector off at this point, the last check would pass on an output that had
    // simply never changed.
    ASSERT_FALSE(on(kEjector));
    state.params[156] = 0; // and back: the held product NG holds again, unasked
    // No setOutput() call comes before this: publish() alone must apply the held product again.
    keeper->publish();
    EXPECT_TRUE(on(kEjector));
}

TEST_F(Keeper, PulseModeHandsTheMouldToTheMachine)
{
    // The operator has not run the machine here, so the clamp going off shows that pulse mode
    // lifts the start-up hold as well as the mould's.
    state.params[156] = 1;
    keeper->holdMould(1);
    releaseAll();
    EXPECT_FALSE(on(kClamp));
    EXPECT_FALSE(keeper->mouldHeld());
}

TEST_F(Keeper, AHealthStopHoldsTheClampAndTheAlarm)
{
    // Ends the start-up hold first, so that only the health stop can be what keeps the clamp on.
    keeper->operatorRunsMachine();
    healthStop = true;
    keeper->setRestState(); // a stop's rest state keeps what the rules hold
    releaseAll();
    // Neither output was ever requested on in this test; the health stop itself switches them on
    // and refuses their release.
    EXPECT_TRUE(on(kClamp));
    EXPECT_TRUE(on(kAlarm));
    healthStop = false;
    releaseAll();
    EXPECT_FALSE(on(kClamp));
    EXPECT_FALSE(on(kAlarm));
}

TEST_F(Keeper, MouldAndProductHoldsOutliveARestart)
{
    keeper->operatorRunsMachine();
    keeper->holdMould(3);
    keeper->holdProduct();
    keeper->publish();
    make();
    EXPECT_TRUE(keeper->mouldHeld());
    // The detection number given to holdMould() must come back too, not just the fact that a mould
    // is held.
    EXPECT_EQ(keeper->heldMouldDetect(), 3);
    EXPECT_TRUE(keeper->productHeld());
    // Clears the new keeper's start-up hold, which would otherwise keep the clamp on and hide a
    // lost mould hold.
    keeper->operatorRunsMachine();
    keeper->setRestState(); // as the restarted controller starts
    releaseAll();
    EXPECT_TRUE(on(kClamp));
    EXPECT_TRUE(on(kEjector));

    keeper->mouldPassed(true, true, port->linkEpoch());
    keeper->productPassed();
    keeper->publish();
    // The end of a hold has to outlive a restart as well, or a mould and product already passed
    // would be held again.
    make();
    EXPECT_FALSE(keeper->mouldHeld());
    EXPECT_FALSE(keeper->productHeld());
}

TEST_F(Keeper, AHoldKeptThroughARestartInPulseModeComesBackWhenPulseModeEnds)
{
    keeper->operatorRunsMachine();
    keeper->holdProduct();
    keeper->publish();
    // Set before the new keeper is made, so it starts with the hold already suspended and must
    // still remember it.
    state.params[156] = 1;
    make();
    EXPECT_TRUE(keeper->productHeld()) << "suspended by pulse mode, not forgotten";
    state.params[156] = 0;
    keeper->publish();
    EXPECT_TRUE(on(kEjector));
}

TEST_F(Keeper, TheProgramsEndForbidsClosingWhateverElseHeld)
{
    passMould();
    releaseAll();
    ASSERT_FALSE(on(kClamp));
    // Takes effect at the port without a publish() from the caller, so the published word already
    // matches the desired one below.
    keeper->forbidClosingForGood();
    EXPECT_TRUE(on(kClamp));
    EXPECT_TRUE(port->publishedOutputs().word == port->desiredWord());
}

} // namespace
