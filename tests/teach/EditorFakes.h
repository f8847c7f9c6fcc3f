#pragma once

#include "tests/support/OperatorFakes.h"

namespace editortest {

using fakes::RecordingRecord;
using fakes::ScriptedPrompt;
using fakes::Texts;

} // namespace editortest
