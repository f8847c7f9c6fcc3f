#pragma once

// The display language of the process: the text table's column, and the
// translations of the texts the screens write as fixed Chinese literals
// (compiled in from app/translations). Chinese needs no translator: the
// literals are its texts. GUI thread, before the windows are built; the
// program is restarted after a language change, so nothing retranslates.
// False (and a log line) when the language's translations cannot be loaded;
// the text table's column is set all the same.
bool setDisplayLanguage(int language);
