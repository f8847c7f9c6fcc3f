#pragma once

// Registers the compiled-in pictures (":/…"). A static library's resources are
// dropped by the linker unless something calls this once, before the first
// picture is loaded.
void initResources();
