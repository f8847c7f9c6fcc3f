/*
 * Keeps a list of controls with their parameter numbers and copies values in both directions. A
 * page binds its controls once; load() then fills them and store() writes back. The overload of
 * bind() chosen records the kind, and the static casts rely on it.
 */
#include "settings/ui/ParamBindings.h"

#include "app/SystemParams.h"
#include "widgets/EditBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

void ParamBindings::bind(EditBox* box, int param)
{
    bindings_.push_back({Kind::Box, box, param});
}

void ParamBindings::bind(QCheckBox* check, int param)
{
    bindings_.push_back({Kind::Check, check, param});
}

void ParamBindings::bind(QComboBox* combo, int param)
{
    bindings_.push_back({Kind::Combo, combo, param});
}

void ParamBindings::load(const SystemParams& params)
{
    for (Binding& binding : bindings_) {
        // The pointer turns null when its widget is destroyed, and the binding is then passed
        // over.
        if (!binding.control)
            continue;
        const QSignalBlocker blocker(binding.control);
        const int value = params[binding.param];
        switch (binding.kind) {
        case Kind::Box: {
            auto* box = static_cast<EditBox*>(binding.control.data());
            box->setValue(value);
            // Read back, since the box may show another number than it was given. If a stored 150
            // appears as 100, shown is 100, and store() keeps the 150 until the box changes.
            binding.shown = box->value();
            break;
        }
        case Kind::Check:
            static_cast<QCheckBox*>(binding.control.data())->setChecked(value != 0);
            break;
        case Kind::Combo: {
            auto* combo = static_cast<QComboBox*>(binding.control.data());
            combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
            break;
        }
        }
    }
}

void ParamBindings::store(SystemParams& params)
{
    for (Binding& binding : bindings_) {
        if (!binding.control)
            continue;
        switch (binding.kind) {
        case Kind::Box:
            if (const int value = static_cast<EditBox*>(binding.control.data())->value();
                value != binding.shown) {
                params[binding.param] = value;
                // A second store() then writes again only after another change.
                binding.shown = value;
            }
            break;
        case Kind::Check:
            params[binding.param] = static_cast<QCheckBox*>(binding.control.data())->isChecked() ? 1 : 0;
            break;
        case Kind::Combo: {
            const int index = static_cast<QComboBox*>(binding.control.data())->currentIndex();
            if (index >= 0)
                params[binding.param] = index;
            break;
        }
        }
    }
}
