#pragma once

#include <QString>

// The demonstration's teach of the two simulated moulds, as an operator would
// do it on the panel: template 0 of each camera's mould detection is the clean
// open mould its simulated camera shows first, and a defect region lies over
// every cavity (four lids on the first camera, eight caps on the second).
// Works in the current directory, a laid-out working directory of the monitor.
namespace demomoulds {

// False (with a line on stderr) when a template or the region tables could not be written.
bool teachTheCavities();
// The display language stored in PARAM.db (0..3), for the next start.
bool setLanguage(int language);

} // namespace demomoulds
