/*
 * Wires the real apply step and commands to fakes and hands them to a settings page through a
 * context, so a test can press buttons and read the effects from plain members. SetUp fills the
 * state and builds both services; context() then packs pointers to them for a page. Pages work on
 * state.editParams while state.params stays the live block, and the lookup helpers find a widget
 * by its visible caption. All the pointers lead to fixture members, so a page must be gone before
 * the fixture is.
 */
#pragma once

#include "app/AppState.h"
#include "app/TextTable.h"
#include "settings/MachineActions.h"
#include "settings/SystemParamApply.h"
#include "settings/SystemParamCommands.h"
#include "settings/ui/SystemParamDialogContext.h"
#include "tests/settings/RecordingTargets.h"
#include "tests/support/OperatorFakes.h"
#include "tests/support/RecordingMachineActions.h"
#include "tests/widgets/TouchFixture.h"
#include "widgets/CheckBox.h"
#include "widgets/Edit.h"
#include "widgets/EditBox.h"
#include "widgets/TouchStyle.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

// The dialog's surroundings with the real apply step and commands: the operator
// answers from a script, the cameras, the record and the machine are recorded,
// saving PARAM.db counts. The live block has the defect detection on, and the
// edit copy starts equal to it, as the main window hands it over. Texts are the
// built-in table in Simplified Chinese (the fixture's), unless a case switches.
class PageRig : public TouchFixture {
protected:
    // Copies the live block into the edit copy after setting the switch, so the two differ later
    // just by what a test or page changes. The services are filled with the addresses of members
    // and must be complete before the object built from them is used.
    void SetUp() override
    {
        state.cameraCount = 2;
        state.params[165] = 1;
        state.editParams = state.params;

        SystemParamApply::Services applyServices;
        applyServices.state = &state;
        applyServices.prompt = &prompt;
        applyServices.record = &record;
        applyServices.targets = &targets;
        // Reports success and counts into the same counter as the commands' save below, so a test
        // sees the total of both paths.
        applyServices.saveParameters = [this] {
            ++saves;
            return true;
        };
        applyServices.text = textEntry;
        apply = std::make_unique<SystemParamApply>(applyServices);

        SystemParamCommands::Services commandServices;
        commandServices.state = &state;
        commandServices.prompt = &prompt;
        commandServices.record = &record;
        commandServices.actions = &actions;
        commandServices.saveParameters = [this] {
            ++saves;
            return true;
        };
        commandServices.flushFiles = [] {};
        commandServices.reopenFiles = [] {};
        // Reads the language from the global text table, but the setter below just notes the
        // request. Asking for another language therefore leaves the captions unchanged, and a test
        // can still find its widgets.
        commandServices.language = [] { return textTable().currentLanguage(); };
        commandServices.setLanguage = [this](int language) { storedLanguage = language; };
        commandServices.text = textEntry;
        commands = std::make_unique<SystemParamCommands>(commandServices);
    }

    // The text table is shared by the whole process; without the reset a case that switched
    // language would change the captions for the tests after it.
    void TearDown() override
    {
        textTable().setCurrentLanguage(TextTable::SimplifiedChinese);
        TouchFixture::TearDown();
    }

    // Builds a new context on each call. The current camera is copied as a number, so a test must
    // set it beforehand, while the callbacks capture the fixture and see later changes to its
    // members.
    SystemParamDialogContext context()
    {
        SystemParamDialogContext c;
        c.state = &state;
        c.targets = &targets;
        c.apply = apply.get();
        c.commands = commands.get();
        c.prompt = &prompt;
        c.currentCamera = currentCamera;
        c.openIoAssignment = [this] { opened << QStringLiteral("ioAssignment"); };
        c.openIoNames = [this] { opened << QStringLiteral("ioNames"); };
        c.openCameraOrder = [this] { opened << QStringLiteral("cameraOrder"); };
        c.saveAllAsTestImages = [this] { return saveAllAsTestImages; };
        c.setSaveAllAsTestImages = [this](bool on) { saveAllAsTestImages = on; };
        return c;
    }

    // The text of the first table row with this English text, in the current language.
    static QString text(const char* english)
    {
        // Searches the English column but returns the row in the current language, so tests can
        // name captions in English whatever language is on.
        for (int row = 0; row < TextTable::kRows; ++row)
            if (textTable().cell(row, TextTable::English) == QString::fromUtf8(english))
                return textEntry(row);
        // ADD_FAILURE is used because a fatal assertion cannot stand in a function that returns a
        // value. The test goes on with an empty text.
        ADD_FAILURE() << "no text " << english;
        return QString();
    }

    // Returns the first match, or nullptr after recording a failure; the failure does not stop the
    // test, so a caller that goes on to use a missing box would crash.
    static EditBox* box(QWidget* page, const QString& label)
    {
        for (EditBox* candidate : page->findChildren<EditBox*>())
            if (candidate->label()->text() == label)
                return candidate;
        ADD_FAILURE() << "no number box " << label.toStdString();
        return nullptr;
    }

    static CheckBox* check(QWidget* page, const QString& label)
    {
        for (CheckBox* candidate : page->findChildren<CheckBox*>())
            if (candidate->text() == label)
                return candidate;
        ADD_FAILURE() << "no check box " << label.toStdString();
        return nullptr;
    }

    // A combo box by the label in front of it.
    static QComboBox* combo(QWidget* page, const QString& label)
    {
        // A combo box has no caption of its own, so it is found through the label's buddy. A label
        // with the right text but another kind of buddy, or none, is passed over and the search
        // goes on.
        for (QLabel* candidate : page->findChildren<QLabel*>())
            if (candidate->text() == label)
                if (auto* found = qobject_cast<QComboBox*>(candidate->buddy()))
                    return found;
        ADD_FAILURE() << "no combo box " << label.toStdString();
        return nullptr;
    }

    static QPushButton* button(QWidget* page, const QString& text)
    {
        for (QPushButton* candidate : page->findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    // The state, fakes and targets stand before apply and commands. Members are destroyed in
    // reverse order, so the services go before what they point to.
    AppState state;
    fakes::ScriptedPrompt prompt;
    fakes::RecordingRecord record;
    RecordingTargets targets;
    RecordingMachineActions actions;
    std::unique_ptr<SystemParamApply> apply;
    std::unique_ptr<SystemParamCommands> commands;
    int saves = 0;
    // Stays at -1 until a command asks for a language, which tells "not asked" apart from language
    // 0.
    int storedLanguage = -1;
    int currentCamera = 0;
    bool saveAllAsTestImages = false;
    QStringList opened;
};
