/*
 * Converts seven integer parameters into typed start-up settings; a nonzero switch, even a
 * negative one, counts as true.
 */
#include "app/StartupValues.h"

#include "app/SystemParams.h"

StartupValues StartupValues::from(const SystemParams& p)
{
    StartupValues v;
    v.serialPort = p[181] + 1; // the parameter holds the port number minus 1
    v.maxTemplates = p[135];
    v.maxNgImages = p[136];
    v.maxOkImages = p[137];
    v.colour = p[182] != 0;
    v.greyChannel = p[183] != 0;
    v.noLensOptimisation = p[184] != 0;
    return v;
}
