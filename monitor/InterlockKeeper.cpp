#include "monitor/InterlockKeeper.h"

#include "app/AppState.h"
#include "io/ControlPort.h"
#include "monitor/CycleParameters.h"

#include <QDebug>

using namespace cycle;

InterlockKeeper::InterlockKeeper(const Services& services)
    : services_(services)
{ }

int InterlockKeeper::param(int n) const
{
    return services_.state->params[n];
}

bool InterlockKeeper::pulseMode() const
{
    return param(kPulseMode) != 0;
}

InterlockMemory InterlockKeeper::start()
{
    const InterlockMemory kept
        = services_.memoryFile.isEmpty() ? InterlockMemory{} : InterlockMemory::load(services_.memoryFile);
    remembered_ = kept;
    // Kept whatever the settings say now: the rules read them at every switch,
    // so pulse mode at the restart suspends a hold instead of forgetting it.
    if (kept.mouldNgHeld) {
        mouldNgHeld_ = true;
        heldMouldDetect_ = kept.heldDetect;
        qWarning("a mould NG was held when the program last ended: closing stays forbidden");
    }
    if (kept.productNgHeld) {
        productNgHeld_ = true;
        qWarning("a product NG was held when the program last ended: ejection stays forbidden");
    }
    mouldUnseen_ = true;
    return kept;
}

// --- the rules -------------------------------------------------------------------

bool InterlockKeeper::productHoldApplies() const
{
    // Pulse mode and the NG ejector pulse hand the product verdict to the
    // machine; with 151 the monitor does not drive the ejector at all.
    return !pulseMode() && !param(kNoEjectorControl) && !param(kNgEjectorPulse);
}

bool InterlockKeeper::clampMustStay() const
{
    // A board that does not answer has frozen inputs and keeps what it was
    // told last; after it answers again it has not been shown a judged mould.
    return ((mouldNgHeld_ || mouldUnseen_) && !pulseMode()) || !services_.port->linkUp() || linkHold_
        || camerasUnconfirmed_ || alarmMustStay();
}

bool InterlockKeeper::ejectorMustStay() const
{
    return (productNgHeld_ && productHoldApplies()) || camerasUnconfirmed_;
}

bool InterlockKeeper::alarmMustStay() const
{
    return services_.healthStop && services_.healthStop();
}

void InterlockKeeper::holdMould(int detect)
{
    if (pulseMode())
        return;
    mouldNgHeld_ = true;
    heldMouldDetect_ = detect;
}

void InterlockKeeper::holdProduct()
{
    if (productHoldApplies())
        productNgHeld_ = true;
}

void InterlockKeeper::mouldPassed(bool judgedOk, bool linkSteady, quint64 linkEpoch)
{
    mouldNgHeld_ = false;
    mouldUnseen_ = false;
    if (judgedOk && linkSteady && services_.port->linkUp() && services_.port->linkEpoch() == linkEpoch) {
        linkHold_ = false;
        services_.port->allowClosingFromEpoch(linkEpoch);
    }
}

void InterlockKeeper::productPassed()
{
    productNgHeld_ = false;
}

void InterlockKeeper::operatorResamples()
{
    mouldNgHeld_ = false;
    productNgHeld_ = false;
    mouldUnseen_ = false;
}

void InterlockKeeper::operatorRunsMachine()
{
    mouldUnseen_ = false;
}

void InterlockKeeper::linkLost()
{
    linkHold_ = true;
}

void InterlockKeeper::holdForCameraCheck(bool held)
{
    camerasUnconfirmed_ = held;
}

// --- the output word ---------------------------------------------------------------

void InterlockKeeper::setOutput(int output, bool on)
{
    if (!on) {
        if (output == kClamp && clampMustStay())
            return;
        if (output == kEjector && ejectorMustStay())
            return;
        if (output == kAlarm && alarmMustStay())
            return;
    }
    services_.port->setOutput(output, on);
}

void InterlockKeeper::switchOnWhatTheRulesHold()
{
    ControlPort& port = *services_.port;
    if (clampMustStay())
        port.setOutput(kClamp, true);
    if (ejectorMustStay())
        port.setOutput(kEjector, true);
    if (alarmMustStay())
        port.setOutput(kAlarm, true);
}

void InterlockKeeper::setRestState()
{
    services_.port->setRestState();
    switchOnWhatTheRulesHold();
}

void InterlockKeeper::publish()
{
    // What a rule holds is on in every word, not only refused when asked off:
    // a setting changed under a hold (pulse mode, 151, 152 switched off again)
    // brings the output back at once.
    switchOnWhatTheRulesHold();
    services_.port->publish();
    remember();
}

void InterlockKeeper::forbidClosingForGood()
{
    services_.port->setOutput(kClamp, true);
    publish();
}

void InterlockKeeper::remember()
{
    if (services_.memoryFile.isEmpty())
        return;
    InterlockMemory now = services_.openAlarm ? services_.openAlarm() : InterlockMemory{};
    now.mouldNgHeld = mouldNgHeld_;
    now.heldDetect = heldMouldDetect_;
    now.productNgHeld = productNgHeld_;
    if (now == remembered_)
        return;
    // A failed save has said so in the log; it is tried again at the next change.
    now.save(services_.memoryFile);
    remembered_ = now;
}
