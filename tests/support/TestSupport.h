#pragma once

#include <QString>

// Every test case runs in a fresh temporary working directory (made by the test
// main and removed afterwards), so files a test writes never meet another test.
namespace testsupport {

QString sourceDir();  // the repository root
QString binaryDir();  // the build tree root (holds moldmonitor and the tools)
QString workDir();    // this test's working directory (also the current directory)

// Writes a file relative to the working directory, creating folders; false on failure.
bool writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);

} // namespace testsupport
