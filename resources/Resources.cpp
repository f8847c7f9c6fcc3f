/*
 * Registers the artwork collection from a global function, because Q_INIT_RESOURCE fails inside a
 * namespace.
 */
#include "resources/Resources.h"

#include <QtGlobal>

void initResources()
{
    Q_INIT_RESOURCE(artwork);
}
