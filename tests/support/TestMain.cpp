#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test case its own empty working directory.
class FreshWorkingDirectory : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        previous_ = QDir::currentPath();
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/moldmonitor-test-XXXXXX");
        QDir::setCurrent(dir_->path());
    }
    void OnTestEnd(const testing::TestInfo& info) override
    {
        QDir::setCurrent(previous_);
        if (info.result()->Failed() && qEnvironmentVariableIsSet("MM_KEEP_FAILED"))
            dir_->setAutoRemove(false);
        dir_.reset();
    }

private:
    QString previous_;
    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace

// Allocations Qt's platform plugins, fontconfig and the GL stack keep for the
// life of the process; our own leaks still fail the run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Gui.so\n"
           "leak:libQt5Widgets.so\n"
           "leak:libQt5XcbQpa.so\n"
           "leak:libqoffscreen.so\n"
           "leak:libqxcb.so\n"
           "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libaravis-0.8.so\n"
           "leak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshWorkingDirectory);
    return RUN_ALL_TESTS();
}
