#pragma once

#include <functional>

// The file dialog keeps its state (last folder, history, side bar, view mode) in a settings file
// of the toolkit's own that every program shares. Ledra keeps that state in its own settings,
// group "FileDialog": the dialog reads its state while it is built and writes it while it is
// destroyed, and these two steps run with the toolkit's user settings pointed at a private
// folder that carries the state in and out.
namespace FileDialogSettings {

// Runs `step` (building or destroying a file dialog) with the dialog's state in the program's
// own settings. No event loop may run inside `step`.
void Run(const std::function<void()>& step);

}  // namespace FileDialogSettings
