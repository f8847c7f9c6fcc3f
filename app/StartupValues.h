#pragma once

class SystemParams;

// Values copied out of the parameter block once at start-up; changing the
// parameters later does not touch them (they take effect after a restart).
struct StartupValues {
    int serialPort = 1; // the IO board's port "COM%1"
    int maxTemplates = 10; // per detection
    int maxNgImages = 0; // kept per camera and detection
    int maxOkImages = 0;
    bool colour = false; // colour camera instead of monochrome
    bool greyChannel = false; // grey channel instead of colour
    bool noLensOptimisation = false;

    static StartupValues from(const SystemParams& params);
};
